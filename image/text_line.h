#pragma once
// The line reader of the record readers: fgets with a 270-byte buffer, as on a DOS text file.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace zorvena {

constexpr int kLineRead = 270;            // buffer size handed to the line reader
constexpr std::size_t kLineBuffer = 600;  // room for the farthest field a record's count can name

// One piece of a line, NUL-terminated; every byte after the NUL is 0.
struct TextLine {
  char buf[kLineBuffer];
};

// Reads at most 269 characters up to and including a line feed, a CR right
// before a LF dropped; false at the end of the file (or on a read error) with nothing read.
bool read_text_line(std::FILE* fp, TextLine& line);

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
// A file that is closed on every way out.
using TextFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` as a text file for reading; null when it cannot be opened.
inline TextFile open_text_file(const std::string& path) { return TextFile(std::fopen(path.c_str(), "r")); }

}  // namespace zorvena
