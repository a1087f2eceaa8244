// CR LF text files, as the programs' statements use them: line and item input, output and
// append. Every name is a DOS name resolved by Dos; every failure is raised as a DosError.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/machine/dos.h"
#include "core/machine/dos_error.h"
#include "core/machine/file_stream.h"

namespace zebdex {

// The end-of-text mark (Ctrl-Z): the text of a file ends at it, whatever stands after it.
constexpr char kEndOfText = 26;

class TextFile {
  public:
    enum class Mode { Input, Output, Append };

    TextFile() = default;
    // Input of a missing file raises 53; output replaces the file; append creates it (and
    // drops a character 26 that ends the file, so the new lines can be read, and starts
    // them on a line of their own after a last line without its CR LF).
    TextFile(Dos& dos, const std::string& name, Mode mode);

    bool isOpen() const { return stream_.isOpen(); }
    // True when no more input is left (the end of the file, or character 26).
    bool eof();
    // One line without its CR LF (LF alone and a last line without an end also count).
    std::string lineInput();
    // The same into line, whose storage is reused: for readers of many lines.
    void lineInput(std::string& line);
    // The next line as a view that lasts until the next read, without a copy where it can;
    // false at the end of the input.
    bool nextLine(std::string_view& line);
    // The next run of whole lines as they stand, their line ends included, about a
    // megabyte at a time, for readers that take many lines at once (see nextLineIn); false
    // at the end of the input. The input ends at a character 26 as it does for lines.
    bool nextLines(std::string_view& lines);
    // One item: leading blanks dropped, ends at a comma or the line end; a quoted item
    // keeps its commas. Raises 62 past the end.
    std::string inputItem();
    // A number item (its text read as an item and converted; 0 when it is no number).
    double inputNumber();
    // Once input has ended at a character 26: the bytes after it, as they stand (empty
    // when the input ended at the end of the file).
    std::string bytesAfterEndMark();
    void print(std::string_view text);
    void printLine(std::string_view text);  // text and CR LF
    void close();

  private:
    void requireMode(bool input) const;
    int peekByte();
    int getByte();  // EOF at the end and from character 26 on
    void skipBlanks();
    static bool atLineEnd(int c);
    void endItem();

    bool fill();  // reads the next block of input; false at the end of the file
    // Reads up to bytes more onto the block's bytes not yet taken; false at the end.
    bool fillMore(size_t bytes);
    size_t lineEnd() const;  // where the line at the read position ends in the block

    FileStream stream_;
    Mode mode_ = Mode::Input;
    bool ended_ = false;  // character 26 seen
    // Appending: the end of an unended last line, written before the first new text.
    std::string pendingLineEnd_;
    std::string name_;
    // Input is read a large block at a time: the bytes of the block not yet taken.
    std::string in_;
    size_t inPos_ = 0;
    std::string longLine_;  // a line of nextLine() that runs past the block
};

// Where the line that starts at from ends in bytes: at its CR, LF or character 26, or at
// the end of bytes.
size_t lineEndIn(std::string_view bytes, size_t from);
// The line at pos in a run of whole lines (TextFile::nextLines), pos moved past its line
// end (CR LF, CR or LF); false when no line is left.
bool nextLineIn(std::string_view lines, size_t& pos, std::string_view& line);

// Appends text to a file as TextFile's Append mode would (a character 26 at the end
// dropped, an unended last line ended), but as one replacement of the whole file: at every
// moment the file is the old one or the old one with the text, never a part.
void appendAsReplacement(Dos& dos, const std::string& name, std::string_view text);

}  // namespace zebdex
