#include "ocr/PrintedWidth.h"

#include <algorithm>
#include <vector>

namespace {

// A line of no more than rule marks, at least this many, is a separator.
constexpr size_t kLeastRuleMarks = 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsLookalike(char c) { return c == '0' || c == 'O' || c == 'o' || c == '1' || c == 'l' || c == 'I' || c == '|'; }

// The nearest letter or digit that is no lookalike from position i in
// direction step, within the run of half-width characters (or, with
// `pastSigns` false, within its word of letters and digits); 0 when none.
char Neighbour(const std::vector<std::string>& line, size_t i, int step, bool pastSigns) {
  for (size_t j = i + step; j < line.size(); j += step) {
    if (line[j].size() != 1) return 0;
    const char c = line[j][0];
    if (!IsDigit(c) && !IsLetter(c) && !pastSigns) return 0;
    if ((IsDigit(c) || IsLetter(c)) && !IsLookalike(c)) return c;
  }
  return 0;
}

// GBK rows A1 to A9 hold signs and symbols; characters lie above.
bool IsChineseCharacter(const std::string& c) { return c.size() == 2 && static_cast<uint8_t>(c[0]) >= 0xB0; }

// A GBK text's characters, one or two bytes each.
std::vector<std::string> Characters(const std::string& gbk) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < gbk.size();) {
    const size_t length = static_cast<uint8_t>(gbk[i]) >= 0x81 && i + 1 < gbk.size() ? 2 : 1;
    characters.push_back(gbk.substr(i, length));
    i += length;
  }
  return characters;
}

// The full-width (GBK) form of an ASCII sign; empty for letters, digits and
// anything else.
std::string FullWidth(char ascii) {
  if (ascii <= ' ' || ascii > '~' || IsDigit(ascii) || IsLetter(ascii)) return std::string();
  if (ascii == '$') return "\xA1\xE7";
  if (ascii == '~') return "\xA1\xAB";
  return std::string{'\xA3', static_cast<char>(static_cast<uint8_t>(ascii) + 0x80)};
}

}  // namespace

std::string AsPrinted(const std::string& label, bool fullBox) {
  if (label.size() != 2) return label;
  const auto lead = static_cast<uint8_t>(label[0]), trail = static_cast<uint8_t>(label[1]);
  // GBK's full-width forms: row A3 holds "！" to "～" in ASCII's order but
  // for "￥" where "$" would be; "＄" and "～" lie in row A1.
  char ascii = 0;
  if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE && trail != 0xA4) ascii = static_cast<char>(trail - 0x80);
  if (lead == 0xA1 && trail == 0xE7) ascii = '$';
  if (lead == 0xA1 && trail == 0xAB) ascii = '~';
  if (!ascii) return label;
  if (IsDigit(ascii) || IsLetter(ascii) || !fullBox) return std::string(1, ascii);
  return label;
}

std::string DropStrayStrokes(const std::string& gbk) {
  static const std::string kStrokes = "lI|!';:jiJ{}[]`";
  const std::vector<std::string> line = Characters(gbk);
  auto stroke = [&](size_t i) { return line[i].size() == 1 && kStrokes.find(line[i][0]) != std::string::npos; };
  std::string out;
  for (size_t i = 0; i < line.size();) {
    // A run of strokes with a Chinese character or the line's end on either
    // side, and a Chinese character on one.
    size_t end = i;
    while (end < line.size() && stroke(end)) ++end;
    const bool before = i == 0 || IsChineseCharacter(line[i - 1]), after = end == line.size() || IsChineseCharacter(line[end]);
    const bool beside = (i > 0 && IsChineseCharacter(line[i - 1])) || (end < line.size() && IsChineseCharacter(line[end]));
    // A label's colon: after a Chinese character, before its value or the line's end.
    if (end == i + 1 && line[i] == ":" && i > 0 && IsChineseCharacter(line[i - 1]) &&
        (end == line.size() || !IsChineseCharacter(line[end]))) {
      out += "\xA3\xBA";
      ++i;
      continue;
    }
    if (end > i && before && after && beside) {
      i = end;
      continue;
    }
    for (size_t k = i; k < std::max(end, i + 1); ++k) out += line[k];
    i = std::max(end, i + 1);
  }
  return out;
}

std::string SettleLineEnds(const std::string& gbk) {
  std::vector<std::string> line = Characters(gbk);
  for (size_t end : {size_t{0}, line.size() - 1}) {
    if (line.size() < 2 || line[end].size() != 1) continue;
    const std::string full = FullWidth(line[end][0]);
    if (!full.empty() && IsChineseCharacter(line[end == 0 ? 1 : end - 1])) line[end] = full;
  }
  std::string out;
  for (const std::string& c : line) out += c;
  return out;
}

std::string SettleLookalikes(const std::string& gbk) {
  std::vector<std::string> line = Characters(gbk);
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto all = [](char a, char b, bool (*kind)(char)) { return (a || b) && (!a || kind(a)) && (!b || kind(b)); };
  auto alnum = [&](size_t j) {
    return j < line.size() && line[j].size() == 1 && (IsDigit(line[j][0]) || IsLetter(line[j][0]));
  };
  // A decimal point, comma or colon at `sign` with a digit beyond it at `digit`.
  auto joins = [&](size_t sign, size_t digit) {
    return alnum(digit) && IsDigit(line[digit][0]) && line[sign].size() == 1 &&
           std::string(".,:").find(line[sign][0]) != std::string::npos;
  };
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    std::string& c = line[i];
    // A full stop, or a period or colon read full-width, between letters or
    // digits of one word is its half-width sign ("www.cs.cn", "V2.1.3", "11:47").
    if (i > 0 && alnum(i - 1) && alnum(i + 1)) {
      if (c == "\xA1\xA3" || c == "\xA3\xAE") c = ".";
      else if (c == "\xA3\xBA") c = ":";
    }
    if (c.size() == 1 && IsLookalike(c[0])) {
      // Its own word of letters and digits tells first ("BI-7318",
      // "Standard/17"); past the signs between words only where the word is
      // all lookalikes ("OlO-6"). A lone one is a word of its own
      // ("I-6051A") and left as read, but a digit where a decimal point,
      // comma or colon joins it to a number ("V1.O.9").
      char before = Neighbour(line, i, -1, false), after = Neighbour(line, i, 1, false);
      const bool lone = !(i > 0 && alnum(i - 1)) && !alnum(i + 1);
      const bool joined = lone && ((i > 1 && joins(i - 1, i - 2)) || (i + 2 < line.size() && joins(i + 1, i + 2)));
      if (!before && !after && !lone) {
        before = Neighbour(line, i, -1, true);
        after = Neighbour(line, i, 1, true);
      }
      // A digit ends the word here or before it among lookalikes: digits
      // after letters stay digits ("server1", "login10", "Win10").
      bool digitBefore = IsDigit(c[0]);
      for (size_t j = i; !digitBefore && j > 0 && alnum(j - 1) && IsLookalike(line[j - 1][0]); --j)
        digitBefore = IsDigit(line[j - 1][0]);
      const bool endsInDigits = digitBefore && !Neighbour(line, i, 1, false);
      const bool round = c[0] == '0' || c[0] == 'O' || c[0] == 'o';
      const bool anyLower = lower(before) || lower(after), anyUpper = upper(before) || upper(after);
      const bool lowerNext = i + 1 < line.size() && line[i + 1].size() == 1 && lower(line[i + 1][0]);
      // A small circle after a Chinese character, before another or at the
      // line's end, is the full stop (which never starts a line).
      const bool chineseBefore = i > 0 && IsChineseCharacter(line[i - 1]);
      const bool chineseAfter = i + 1 < line.size() && IsChineseCharacter(line[i + 1]);
      if (c == "o" && chineseBefore && (chineseAfter || i + 1 == line.size())) {
        c = "\xA1\xA3";
      } else if (joined || all(before, after, IsDigit) || (all(before, after, IsLetter) && endsInDigits)) {
        c = round ? "0" : "1";
      } else if (all(before, after, IsLetter)) {
        // Letters: a digit or bar takes their case, but for a digit beside a
        // number past a sign ("01/01V7", "04:01www"); a capital I among
        // lower-case letters or before one ("PIus") is an l, an l among
        // capitals an I.
        const bool number = IsDigit(Neighbour(line, i, -1, true)) || IsDigit(Neighbour(line, i, 1, true));
        if (c[0] == '0' && !number) c = anyLower ? "o" : "O";
        else if ((c[0] == '1' && !number) || c[0] == '|') c = anyLower ? "l" : "I";
        else if (c[0] == 'I' && anyLower && (!anyUpper || lowerNext)) c = "l";
        else if (c[0] == 'l' && anyUpper && !anyLower) c = "I";
      } else if (before && after) {
        // Letters on one side, digits on the other: a bar read as a letter
        // takes the case of the letters ("SNI94278").
        if (c[0] == 'I' && anyLower && !anyUpper) c = "l";
        else if (c[0] == 'l' && anyUpper && !anyLower) c = "I";
      }
    }
    out += c;
  }
  return out;
}

std::string SettleSeparators(const std::string& gbk) {
  // "一", "—", "－", "＿", "…", "＊", "＝", "。", "·" and their ASCII forms.
  static const std::vector<std::string> kDashes = {"\xD2\xBB", "\xA1\xAA", "\xA3\xAD"};
  static const std::vector<std::string> kRuleMarks = {"\xD2\xBB", "\xA1\xAA", "\xA3\xAD", "\xA3\xDF", "\xA1\xAD",
                                                       "\xA3\xAA", "\xA3\xBD", "\xA1\xA3", "\xA1\xA4", "-",
                                                       "_",        "*",        "=",        ".",        "~"};
  const std::vector<std::string> line = Characters(gbk);
  auto among = [](const std::vector<std::string>& set, const std::string& c) {
    return std::find(set.begin(), set.end(), c) != set.end();
  };
  size_t marks = 0;
  bool onlyMarks = true;
  for (const std::string& c : line) {
    marks += among(kRuleMarks, c);
    onlyMarks = onlyMarks && (c == " " || among(kRuleMarks, c));
  }
  if (onlyMarks && marks >= kLeastRuleMarks) return std::string();
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    const bool betweenDigits = i > 0 && i + 1 < line.size() && line[i - 1].size() == 1 && IsDigit(line[i - 1][0]) &&
                               line[i + 1].size() == 1 && IsDigit(line[i + 1][0]);
    out += betweenDigits && among(kDashes, line[i]) ? "-" : line[i];
  }
  return out;
}
