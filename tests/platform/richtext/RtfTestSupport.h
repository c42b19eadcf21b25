#pragma once

#include <QString>

class RichDocument;

// Helpers the rich-text tests share.
namespace RtfTestSupport {

// Text for comparing with the plain text other programs write: whitespace,
// list bullets and check-box glyphs (which each program writes its own way)
// removed.
QString comparableText(const QString &text);

// The bytes of a file, or empty.
QByteArray fileBytes(const QString &path);

// tests/data/<relative>, and the shared fixture (empty when absent).
// TestSupport's own helpers are compiled without the test target's folder
// defines and fall back to the working folder, so these use the defines.
QString dataFile(const QString &relative);
QString sharedFile(const QString &relative);

// A document read from RTF text.
void load(RichDocument &document, const char *rtf);

} // namespace RtfTestSupport
