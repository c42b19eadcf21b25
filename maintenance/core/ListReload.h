#pragma once

#include <array>
#include <functional>

/*
    The lists the main window keeps from the database, reloaded after the
    Database Manager when an operation may have replaced the tables
    (restore, merge, merge of version 2 archives).  The order is fixed
    here; each list's owner installs the step that rebuilds it:

        1  ServiceCatalogue  the service catalogue and the fees page's
                             service check list
        2  ServiceTicks      the open report's services ticked in it
        3  RealtorList       realtor codes in name order, the realtor
                             page's name lists
        4  AgentList         agent codes in name order, its agent lists
        5  PulldownLists     the 23 pulldown lists (DB_PullDowns2 opened
                             when closed and closed again), the city boxes

    A step not installed is passed over.  Each step reports its own
    errors.  GUI thread.
*/
class ListReload
{
public:
    enum Step {
        ServiceCatalogue,
        ServiceTicks,
        RealtorList,
        AgentList,
        PulldownLists,
        StepCount,
    };
    using Action = std::function<void()>;

    void setStep(Step step, const Action &action) { m_steps[size_t(step)] = action; }
    bool hasStep(Step step) const { return bool(m_steps[size_t(step)]); }

    // Runs the installed steps in the order above.
    void run() const
    {
        for (const Action &action : m_steps) {
            if (action)
                action();
        }
    }

private:
    std::array<Action, StepCount> m_steps;
};
