#pragma once

#include <QtGlobal>

/*
    The hourglass for the life of a scope: set on construction, restored on
    every way out, exceptions included.  Nests.
*/
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();

private:
    Q_DISABLE_COPY(BusyCursor)
};
