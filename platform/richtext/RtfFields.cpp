/*
    RTF reader: fields and form fields.

    Format notes

      \field          {\*\fldinst instruction}{\fldrslt shown result}
      \formfield      {\fftype1\ffresN\ffdefresN{\*\ffname n}} in a
                      FORMCHECKBOX instruction: ticked when \ffres is 1, or
                      when it is 25 ("as by default") and \ffdefres is 1
      HYPERLINK "target" (or \l "bookmark") marks its result as linked
      text; INCLUDEPICTURE "name" stands for a linked picture, its result
      replaced by the picture; other instructions keep their result between
      a field start and a field end mark.
*/
#include "RtfReader_p.h"

// Runs at most once per field, since resultStarted makes a second call return at once. The pending
// run is flushed before the instruction is parsed, so text read so far lands ahead of any start
// marker. Only Generic and FormText fields get a start marker here; hyperlinks, pictures and check
// boxes get none at this point.
void RtfReader::Private::beginFieldResult()
{
    // With no open field there is nothing to start.
    if (fields.empty())
        return;
    FieldState &field = fields.back();
    if (field.resultStarted)
        return;
    flushRun();
    parseInstruction(field);
    field.resultStarted = true;
    if (field.kind == FieldKind::Generic || field.kind == FieldKind::FormText)
        writeFieldStart(field);
}

// Inserts one object replacement character whose format carries the start marker, the trimmed
// instruction and, if set, the field name. Setting markerWritten is what makes endField close the
// field with an end marker.
void RtfReader::Private::writeFieldStart(FieldState &field)
{
    QTextCharFormat format = charFormat(state.chr);
    format.setObjectType(RichText::FieldStartObject);
    format.setProperty(RichText::FieldMarker, RichText::FieldStart);
    format.setProperty(RichText::FieldInstruction, field.instruction.trimmed());
    if (!field.name.isEmpty())
        format.setProperty(RichText::FieldName, field.name);
    insertRun(QString(QChar::ObjectReplacementCharacter), format);
    field.markerWritten = true;
}

// Closes the innermost field. A field whose result never began is parsed here, so a Generic or
// FormText field still gets its start marker before its end marker.
void RtfReader::Private::endField()
{
    flushRun();
    // Taken as a copy because the entry is popped below while its values are still used.
    FieldState field = fields.back();
    if (!field.resultStarted) {
        parseInstruction(field);
        if (field.kind == FieldKind::Generic || field.kind == FieldKind::FormText)
            writeFieldStart(field);
    }
    fields.pop_back();
    // An INCLUDEPICTURE whose result held no picture gets one made from its target name alone,
    // with empty picture data.
    if (field.kind == FieldKind::IncludePicture && !field.pictureInResult)
        insertPicture(PictState(), field.target);
    // A check box is written as a start marker, a Wingdings box symbol chosen by checked() (the
    // \ffres / \ffdefres rule), and then the end marker below.
    if (field.kind == FieldKind::FormCheckBox) {
        QTextCharFormat format = charFormat(state.chr);
        format.setObjectType(RichText::FieldStartObject);
        format.setProperty(RichText::FieldMarker, RichText::FieldStart);
        format.setProperty(RichText::FieldInstruction, QStringLiteral("FORMTEXT"));
        format.setProperty(RichText::FieldName, field.name);
        insertRun(QString(QChar::ObjectReplacementCharacter), format);
        QTextCharFormat box = charFormat(state.chr);
        const int code = field.checked() ? RichText::DefaultCheckedBoxCode : RichText::UncheckedBoxCode;
        RichText::setSymbol(box, QStringLiteral("Wingdings"), code);
        insertRun(QString(RichText::symbolCharacter(QStringLiteral("Wingdings"), code)), box);
        field.markerWritten = true;
    }
    // Only fields that wrote a start marker get an end marker, so hyperlinks and included pictures
    // leave neither.
    if (field.markerWritten) {
        QTextCharFormat format = charFormat(state.chr);
        format.setObjectType(RichText::FieldEndObject);
        format.setProperty(RichText::FieldMarker, RichText::FieldEnd);
        insertRun(QString(QChar::ObjectReplacementCharacter), format);
    }
}

// Reading begins at from, past any blanks. A missing closing quote takes the rest of the string.
// Example: ` "C:\\d\\f.png" \d` gives C:\d\f.png, and `page2 \o tip` gives page2.
QString RtfReader::Private::unquote(const QString &instruction, int from)
{
    // The first argument: quoted (with \\ standing for one backslash)
    // or up to the next blank.
    int i = from;
    while (i < instruction.size() && instruction[i].isSpace())
        ++i;
    QString value;
    if (i < instruction.size() && instruction[i] == QLatin1Char('"')) {
        for (++i; i < instruction.size() && instruction[i] != QLatin1Char('"'); ++i) {
            // A backslash escapes only a following backslash or quote; before any other character
            // it is kept as it stands.
            if (instruction[i] == QLatin1Char('\\') && i + 1 < instruction.size()
                && (instruction[i + 1] == QLatin1Char('\\') || instruction[i + 1] == QLatin1Char('"')))
                ++i;
            value += instruction[i];
        }
    } else {
        while (i < instruction.size() && !instruction[i].isSpace())
            value += instruction[i++];
    }
    return value;
}

// Only the first word (up to a space) is matched, and case does not matter. An unknown keyword
// leaves field.kind and field.target unchanged.
void RtfReader::Private::parseInstruction(FieldState &field)
{
    const QString text = field.instruction.trimmed();
    const QString keyword = text.section(QLatin1Char(' '), 0, 0).toUpper();
    if (keyword == QLatin1String("HYPERLINK")) {
        field.kind = FieldKind::Hyperlink;
        QString rest = text.mid(keyword.size()).trimmed();
        // `\l "intro"` becomes `#intro`, a link to a bookmark; unquote starts just past the two
        // characters of \l.
        if (rest.startsWith(QLatin1String("\\l")))
            rest = QLatin1Char('#') + unquote(rest, 2);
        else
            rest = unquote(rest, 0);
        field.target = rest;
    } else if (keyword == QLatin1String("INCLUDEPICTURE")) {
        field.kind = FieldKind::IncludePicture;
        // The argument is read from just after the keyword in the trimmed text.
        field.target = unquote(text, keyword.size());
    } else if (keyword == QLatin1String("FORMTEXT")) {
        field.kind = FieldKind::FormText;
    } else if (keyword == QLatin1String("FORMCHECKBOX")) {
        field.kind = FieldKind::FormCheckBox;
    }
}

// Each field records the group depth it was opened at. Past MaxFieldDepth open fields, the group
// is reported and skipped instead of pushed.
void RtfReader::Private::beginField()
{
    flushRun();
    if (fields.size() >= size_t(MaxFieldDepth)) {
        problem(QStringLiteral("Fields nested too deep"));
        setDestination(Destination::Skip);
        return;
    }
    FieldState field;
    field.depth = int(groups.size());
    fields.push_back(field);
}

void RtfReader::Private::beginFieldInstruction()
{
    // An instruction outside any field has no field to hold it, so it is skipped.
    setDestination(fields.empty() ? Destination::Skip : Destination::FieldInst);
}

// The words of {\*\fldinst ...} and of the {\*\formfield ...} inside it.
void RtfReader::Private::fieldInstructionWord(const ControlWord &w)
{
    if (state.dest == Destination::FieldInst) {
        if (is(w.name, "formfield"))
            state.dest = Destination::FormField;
        else if (w.starred)
            state.dest = Destination::Skip;
        else if (is(w.name, "u"))
            addUnicode(w.param);
        return;
    }
    // In the form-field group, \ffres and \ffdefres feed the check-box rule, \ffname gets its own
    // destination, and the default text, format, help, status, macro and list groups are skipped.
    if (is(w.name, "ffname"))
        state.dest = Destination::FormFieldName;
    else if (is(w.name, "ffres") && !fields.empty())
        fields.back().result = w.param;
    else if (is(w.name, "ffdefres") && !fields.empty())
        fields.back().defaultResult = w.param;
    else if (w.starred || is(w.name, "ffdeftext") || is(w.name, "ffformat") || is(w.name, "ffhelptext")
             || is(w.name, "ffstattext") || is(w.name, "ffentrymcr") || is(w.name, "ffexitmcr")
             || is(w.name, "ffl"))
        state.dest = Destination::Skip;
}
