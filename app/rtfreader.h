#ifndef CHROMAPLANE_APP_RTFREADER_H
#define CHROMAPLANE_APP_RTFREADER_H

// Qt reads no RTF, and the about text is kept as RTF, so this reads the small subset of it
// that such a text uses into a QTextDocument:
//   groups { }; the font table (\fonttbl, \f) and colour table (\colortbl, \red \green \blue);
//   character properties \b \i \ul \ulnone \cf \fs \plain (a trailing 0 switches off);
//   paragraphs \par \pard \ql \qc \qr \qj, and \line \tab;
//   characters \\ \{ \} \~ \'hh (Windows-1252) and \uN with \ucN;
//   fields: the shown result (\fldrslt) is read, the instruction (\fldinst) is not.
// Ignorable destinations ({\* ...}) and the groups of pictures, headers, the style sheet and
// document information are skipped; every other control word is ignored.

#include <QByteArray>
#include <QString>

class QTextDocument;

class RtfReader {
 public:
  // Replaces the content of document with the text of rtf: one block per paragraph (the last
  // \par ends the last block, it does not open an empty one), each with its alignment and,
  // for empty lines, the character format that gives their height. Colour index 0 is the
  // automatic colour: such text carries no foreground. Returns false and sets *error when rtf
  // does not start with "{\rtf" or its braces do not balance; document then holds what was
  // read before the fault.
  static bool Read(const QByteArray& rtf, QTextDocument* document, QString* error);
};

#endif
