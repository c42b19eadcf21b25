/*
    RTF reader: the colour table.

    Format notes

      \colortbl       \redR\greenG\blueB;  the first entry is "auto"
      an entry without \red, \green, \blue is "auto" too; \cfN, \cbN,
      \cbpatN, \clcbpatN and \brdrcfN index this table
*/
#include "RtfReader_p.h"

// The colour of an index of \\cf, \\cb, \\cbpat ...; invalid for 0 ("auto") and
// indexes past the table.
QColor RtfReader::Private::colour(int index) const
{
    if (index <= 0 || index >= int(colours.size()))
        return QColor();
    return colours[index];
}

void RtfReader::Private::beginColourTable()
{
    colours.clear();
    pendingColour = QColor(0, 0, 0);
    colourSet = false;
    setDestination(Destination::ColorTable);
}

void RtfReader::Private::colourTableWord(const ControlWord &w)
{
    if (is(w.name, "red"))
        pendingColour.setRed(checked(w.name, 0, w.param, 255)), colourSet = true;
    else if (is(w.name, "green"))
        pendingColour.setGreen(checked(w.name, 0, w.param, 255)), colourSet = true;
    else if (is(w.name, "blue"))
        pendingColour.setBlue(checked(w.name, 0, w.param, 255)), colourSet = true;
}

void RtfReader::Private::colourTableText(char b)
{
    if (b != ';')
        return;
    colours.push_back(colourSet ? pendingColour : QColor());
    pendingColour = QColor(0, 0, 0);
    colourSet = false;
    if (colours.size() > 4096)
        colours.pop_back();
}
