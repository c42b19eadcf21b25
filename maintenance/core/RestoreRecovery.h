#pragma once

#include "Folders.h"

class QObject;

/*
    What a start of the program does with a restore that a killed run left
    behind, before the repair question and before any table opens
    (RestoreJournal tells the states):

        staging without journal   removed; nothing is asked (the live files
                                  were not touched)
        journal, recovery copy    the recovery question: Yes puts the copy
                                  back (staged and journalled itself), No
                                  finishes the renames of the restore
        journal, no copy          the renames are finished

    so the chosen groups are either all as before the restore or all as in
    the archive, never a mix.  Questions and errors go through
    MessageService as messages of `window`.  GUI thread.
*/
namespace RestoreRecovery {

enum Outcome {
    NothingPending,
    StagingRemoved,
    Recovered, // the recovery copy was put back
    Finished, // the restore was completed
    Failed, // the journal stays; the next start asks again
};

// The reason the recovery question gives for a restore a killed run left.
QString interruptedReason();

Outcome resolveAtStart(const Folders &folders, QObject *window);

} // namespace RestoreRecovery
