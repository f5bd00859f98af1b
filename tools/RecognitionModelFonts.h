#pragma once
// The fonts a recognition model is built from, as the font list names them
// (tools/RecognitionModelFonts.txt), each checked by its SHA-256 so that
// every machine trains on the same glyphs.
#include <string>
#include <string_view>
#include <vector>

#include "scene/CjkText.h"

struct TrainingFont {
  vqscene::CjkFont font;
  int style = 0;  // 0 Song, 1 Hei, 2 Kai: the templates are per style
  std::string sha256;
  std::string package;  // the Debian package that installs it
};

// Reads the list; false with a message naming the line it cannot read.
bool ReadTrainingFonts(const std::string& listPath, std::vector<TrainingFont>* fonts, std::string* error);
// Empty when every font is there with its hash; else one line per font that
// is missing or different, naming it, its file and its package.
std::string CheckTrainingFonts(const std::vector<TrainingFont>& fonts);

// Lower-case hexadecimal SHA-256 of bytes, and of a file (empty when it
// cannot be read).
std::string Sha256Hex(std::string_view bytes);
std::string FileSha256Hex(const std::string& path);
