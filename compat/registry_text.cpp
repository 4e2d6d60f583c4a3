#include "compat/registry_text.h"

#include <cstdio>
#include <memory>
#include <unordered_map>

namespace compat {

namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00";
const char kTopName[] = "HKEY_LOCAL_MACHINE";
const uint32_t kRegSz = 1;     // REG_SZ
const uint32_t kRegBinary = 3; // REG_BINARY
const uint32_t kRegDword = 4;  // REG_DWORD
const size_t kHexLineWidth = 78;

// ---- Reading ---------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && (IsBlank(s[end - 1]) || s[end - 1] == '\r')) --end;
  return s.substr(begin, end - begin);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithNoCase(const std::string& s, size_t pos, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (pos + i >= s.size()) return false;
    const char a = s[pos + i], b = prefix[i];
    if (a != b && !(a >= 'A' && a <= 'Z' && a - 'A' + 'a' == b)) return false;
  }
  return true;
}

// The physical lines of the file, each trimmed, with a cursor. Hex lists
// pull their continuation lines from it.
class CLines {
 public:
  explicit CLines(const std::string& text) {
    size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;  // UTF-8 byte order mark
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(Trim(text.substr(start, end - start)));
      start = end + 1;
    }
  }
  bool Next(std::string* line) {
    if (next >= lines.size()) return false;
    *line = lines[next++];
    return true;
  }

 private:
  std::vector<std::string> lines;
  size_t next = 0;
};

// A quoted string starting at s[*pos] == '"'; leaves *pos after the closing quote.
bool ParseQuoted(const std::string& s, size_t* pos, std::string* out) {
  if (*pos >= s.size() || s[*pos] != '"') return false;
  size_t p = *pos + 1;
  out->clear();
  while (p < s.size()) {
    const char c = s[p++];
    if (c == '"') {
      *pos = p;
      return true;
    }
    if (c == '\\') {
      if (p >= s.size() || (s[p] != '\\' && s[p] != '"')) return false;
      *out += s[p++];
    } else {
      *out += c;
    }
  }
  return false;  // unterminated
}

void SkipBlanks(const std::string& s, size_t* pos) {
  while (*pos < s.size() && IsBlank(s[*pos])) ++*pos;
}

// Up to `maxDigits` hex digits (at least one) at s[*pos].
bool ParseHexNumber(const std::string& s, size_t* pos, size_t maxDigits, uint32_t* out) {
  uint32_t value = 0;
  size_t digits = 0;
  while (*pos < s.size() && HexDigit(s[*pos]) >= 0) {
    if (++digits > maxDigits) return false;
    value = (value << 4) | static_cast<uint32_t>(HexDigit(s[(*pos)++]));
  }
  *out = value;
  return digits > 0;
}

// "01,02,ff" from s[pos] on; a '\' at the start or after a comma, ending
// its line, continues the list on the next line.
bool ParseHexList(std::string s, size_t pos, CLines* lines, std::vector<uint8_t>* out) {
  bool expectByte = false;  // after a comma a byte must follow
  for (;;) {
    SkipBlanks(s, &pos);
    if (pos == s.size()) return !expectByte;
    if (s[pos] == '\\' && pos + 1 == s.size() && (expectByte || out->empty())) {
      if (!lines->Next(&s)) return false;
      pos = 0;
      continue;
    }
    uint32_t byte;
    if (!ParseHexNumber(s, &pos, 2, &byte)) return false;
    out->push_back(static_cast<uint8_t>(byte));
    SkipBlanks(s, &pos);
    if (pos == s.size()) return true;
    if (s[pos++] != ',') return false;
    expectByte = true;
  }
}

// The data after '=' of a value line.
bool ParseData(const std::string& s, size_t pos, CLines* lines, HiveValue* value) {
  value->data.clear();
  if (pos < s.size() && s[pos] == '"') {
    std::string text;
    if (!ParseQuoted(s, &pos, &text) || pos != s.size()) return false;
    value->type = kRegSz;
    value->data.assign(text.begin(), text.end());
    value->data.push_back(0);
    return true;
  }
  if (StartsWithNoCase(s, pos, "dword:")) {
    pos += 6;
    uint32_t v;
    if (!ParseHexNumber(s, &pos, 8, &v) || pos != s.size()) return false;
    value->type = kRegDword;
    for (int i = 0; i < 4; ++i) value->data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return true;
  }
  if (StartsWithNoCase(s, pos, "hex:")) {
    value->type = kRegBinary;
    return ParseHexList(s, pos + 4, lines, &value->data);
  }
  if (StartsWithNoCase(s, pos, "hex(")) {
    pos += 4;
    if (!ParseHexNumber(s, &pos, 8, &value->type)) return false;
    if (s.compare(pos, 2, "):") != 0) return false;
    return ParseHexList(s, pos + 2, lines, &value->data);
  }
  return false;
}

// A key as the parser builds it: its values and sub-keys with an index by
// name (folded to lower case), so that a key of many values or sub-keys
// loads in time linear in the file's size.
struct CParsedKey {
  HiveKey key;  // name and values; the sub-keys are below
  std::unordered_map<std::string, size_t> valueIndex;
  std::vector<std::unique_ptr<CParsedKey>> subKeys;  // in order of first appearance
  std::unordered_map<std::string, CParsedKey*> subKeyIndex;
};

std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return folded;
}

// Sets a value as SetValue does: a repeated name keeps its first spelling
// and takes the last data.
void SetParsedValue(CParsedKey* key, HiveValue value) {
  const auto found = key->valueIndex.emplace(Folded(value.name), key->key.values.size());
  if (found.second) {
    key->key.values.push_back(std::move(value));
    return;
  }
  HiveValue& existing = key->key.values[found.first->second];
  existing.type = value.type;
  existing.data = std::move(value.data);
}

// The sub-key `name` of `key`, created when new.
CParsedKey* ParsedSubKey(CParsedKey* key, const std::string& name) {
  CParsedKey*& sub = key->subKeyIndex[Folded(name)];
  if (sub) return sub;
  key->subKeys.emplace_back(new CParsedKey);
  sub = key->subKeys.back().get();
  sub->key.name = name;
  return sub;
}

// The hive tree of what the parser built.
void Build(CParsedKey* parsed, HiveKey* out) {
  *out = std::move(parsed->key);
  out->subKeys.resize(parsed->subKeys.size());
  for (size_t i = 0; i < parsed->subKeys.size(); ++i) Build(parsed->subKeys[i].get(), &out->subKeys[i]);
}

// "Name"=data or @=data, into `key`.
bool ParseValueLine(const std::string& line, CLines* lines, CParsedKey* key) {
  size_t pos = 0;
  HiveValue value;
  if (line[0] == '@') {
    pos = 1;
  } else if (!ParseQuoted(line, &pos, &value.name)) {
    return false;
  }
  SkipBlanks(line, &pos);
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  SkipBlanks(line, &pos);
  if (!ParseData(line, pos, lines, &value)) return false;
  SetParsedValue(key, std::move(value));
  return true;
}

// [HKEY_LOCAL_MACHINE\a\b]: the key, created when it is new.
CParsedKey* ParseSection(const std::string& line, CParsedKey* top) {
  if (line.size() < 2 || line.back() != ']') return nullptr;
  const std::string inner = line.substr(1, line.size() - 2);
  std::vector<std::string> path;
  size_t start = 0;
  for (;;) {
    const size_t end = inner.find('\\', start);
    path.push_back(inner.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!NamesEqual(path[0], kTopName)) return nullptr;
  CParsedKey* key = top;
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i].empty()) return nullptr;
    key = ParsedSubKey(key, path[i]);
  }
  return key;
}

bool IsSkipped(const std::string& line) { return line.empty() || line[0] == ';'; }

// ---- Writing ---------------------------------------------------------------

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool IsPlainString(const HiveValue& v) {
  if (v.type != kRegSz || v.data.empty() || v.data.back() != 0) return false;
  for (size_t i = 0; i + 1 < v.data.size(); ++i) {
    if (v.data[i] == 0 || v.data[i] == '\n' || v.data[i] == '\r') return false;
  }
  return true;
}

// Bytes as "01,02,...", wrapped like a registry export: a line that would
// pass kHexLineWidth ends in ",\" and the list goes on indented by two.
void AppendHexList(const std::vector<uint8_t>& data, std::string* out, size_t column) {
  char piece[4];
  for (size_t i = 0; i < data.size(); ++i) {
    const bool last = i + 1 == data.size();
    std::snprintf(piece, sizeof piece, last ? "%02x" : "%02x,", data[i]);
    const size_t width = last ? 2 : 3;
    if (column + width > kHexLineWidth && column > 2) {
      *out += "\\\n  ";
      column = 2;
    }
    *out += piece;
    column += width;
  }
}

void AppendValue(const HiveValue& v, std::string* out) {
  const size_t lineStart = out->size();
  *out += v.name.empty() ? std::string("@") : Quote(v.name);
  *out += '=';
  char prefix[32];
  if (IsPlainString(v)) {
    *out += Quote(std::string(v.data.begin(), v.data.end() - 1));
  } else if (v.type == kRegDword && v.data.size() == 4) {
    const uint32_t x = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                       (static_cast<uint32_t>(v.data[3]) << 24);
    std::snprintf(prefix, sizeof prefix, "dword:%08x", x);
    *out += prefix;
  } else {
    if (v.type == kRegBinary) {
      std::snprintf(prefix, sizeof prefix, "hex:");
    } else {
      std::snprintf(prefix, sizeof prefix, "hex(%x):", v.type);
    }
    *out += prefix;
    AppendHexList(v.data, out, out->size() - lineStart);
  }
  *out += '\n';
}

void AppendKey(const HiveKey& key, const std::string& path, bool isTop, std::string* out) {
  if (!isTop || !key.values.empty()) {
    *out += "[" + path + "]\n";
    for (const HiveValue& v : key.values) AppendValue(v, out);
    *out += '\n';
  }
  for (const HiveKey& sub : key.subKeys) AppendKey(sub, path + "\\" + sub.name, false, out);
}

}  // namespace

bool ParseHive(const std::string& text, HiveKey* top) {
  CLines lines(text);
  std::string line;
  do {
    if (!lines.Next(&line)) return false;
  } while (IsSkipped(line));
  if (line != kHeader) return false;

  CParsedKey parsed;
  parsed.key.name = top->name.empty() ? kTopName : top->name;
  CParsedKey* current = nullptr;  // the key of the last section
  while (lines.Next(&line)) {
    if (IsSkipped(line)) continue;
    if (line[0] == '[') {
      current = ParseSection(line, &parsed);
      if (!current) return false;
    } else if (!current || !ParseValueLine(line, &lines, current)) {
      return false;
    }
  }
  Build(&parsed, top);
  return true;
}

std::string SerializeHive(const HiveKey& top) {
  std::string out = std::string(kHeader) + "\n\n";
  AppendKey(top, kTopName, true, &out);
  return out;
}

}  // namespace compat
