/*
 * Reads the training-font list and checks each listed font file against its recorded SHA-256,
 * using nettle for the digests. ReadTrainingFonts parses one font per line. CheckTrainingFonts
 * hashes each file through FileSha256Hex and compares that lower-case hex with the listed value.
 * Sha256Hex hashes bytes held in memory the same way.
 */
#include "tools/RecognitionModelFonts.h"

#include <nettle/sha2.h>

#include <fstream>
#include <sstream>

namespace {

// Each byte gives two digits, high nibble first: the byte 0x3F gives "3f". The 32-byte digest
// therefore gives 64 characters, the length ReadTrainingFonts demands of a listed hash.
std::string Hex(const uint8_t* digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < SHA256_DIGEST_SIZE; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

std::string Describe(const TrainingFont& font) {
  return font.font.name + " (" + font.font.path + ", Debian package " + font.package + ")";
}

}  // namespace

// On a parse error, the fonts read so far stay in the vector. The vector is cleared only once the
// file has opened.
bool ReadTrainingFonts(const std::string& listPath, std::vector<TrainingFont>* fonts, std::string* error) {
  std::ifstream in(listPath);
  if (!in) {
    *error = "cannot read the font list " + listPath;
    return false;
  }
  fonts->clear();
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    // Blank lines and lines whose first character is # are skipped, but the count still advances,
    // so an error names the file's own line.
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    std::istringstream fields(line);
    TrainingFont font;
    // The five fields are split on whitespace; the name is the rest of the line and may contain
    // spaces.
    fields >> font.sha256 >> font.style >> font.font.face >> font.package >> font.font.path >> std::ws;
    std::getline(fields, font.font.name);
    // Trailing blanks and a CR are cut. A name of only blanks yields npos + 1 = 0, erases
    // everything and is rejected below as empty.
    font.font.name.erase(font.font.name.find_last_not_of(" \t\r") + 1);
    // Only the hash's length is checked here: 64 characters. The style must be 0 to 2 and the face
    // must not be negative.
    if (!fields.eof() || font.sha256.size() != 2 * SHA256_DIGEST_SIZE || font.style < 0 || font.style > 2 ||
        font.font.face < 0 || font.font.name.empty()) {
      *error = listPath + ":" + std::to_string(number) + ": not \"sha256 style face package file name\"";
      return false;
    }
    fonts->push_back(font);
  }
  // An empty list is an error too, so a list that is all comments fails.
  if (fonts->empty()) *error = "the font list " + listPath + " names no font";
  return !fonts->empty();
}

std::string CheckTrainingFonts(const std::vector<TrainingFont>& fonts) {
  std::string problems;
  for (const TrainingFont& font : fonts) {
    const std::string hash = FileSha256Hex(font.font.path);
    // A file that cannot be opened is reported as missing.
    if (hash.empty())
      problems += "font missing: " + Describe(font) + "\n";
    else if (hash != font.sha256)
      problems += "font differs: " + Describe(font) + " has SHA-256 " + hash + ", the models are built from " +
                  font.sha256 + "\n";
  }
  return problems;
}

std::string Sha256Hex(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
  return Hex(digest);
}

std::string FileSha256Hex(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  sha256_ctx context;
  sha256_init(&context);
  char buffer[1 << 16];
  // A short final chunk makes read fail but leaves gcount above zero, so that chunk is still
  // hashed. The next read returns zero bytes and ends the loop. An empty file yields the hash of
  // no bytes, not an empty string.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    sha256_update(&context, static_cast<size_t>(in.gcount()), reinterpret_cast<const uint8_t*>(buffer));
  if (in.bad()) return "";
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
  return Hex(digest);
}
