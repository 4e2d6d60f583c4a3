#include "tools/setting_value.h"

bool ParseUint32(const std::string& text, uint32_t* out) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const size_t start = hex ? 2 : 0;
  if (text.size() == start) return false;
  uint64_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * (hex ? 16 : 10) + digit;
    if (value > 0xFFFFFFFFull) return false;
  }
  *out = static_cast<uint32_t>(value);
  return true;
}

namespace {

// A negative number, or one too large for 32 bits: a number still, only out
// of every setting's range.
bool IsNumberBeyond32Bits(const std::string& text) {
  const std::string digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
  const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  const std::string body = hex ? digits.substr(2) : digits;
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  return !body.empty() && body.find_first_not_of(allowed) == std::string::npos;
}

}  // namespace

std::string SettingNames() {
  std::string names;
  for (const SettingInfo& s : kDecoderSettings) names += (names.empty() ? "" : ", ") + std::string(s.name);
  return names;
}

bool ParseSettingAssignment(const std::string& text, SettingAssignment* out, std::string* error) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    *error = "'" + text + "' is not NAME=VALUE";
    return false;
  }
  const std::string name = text.substr(0, eq);
  const std::string valueText = text.substr(eq + 1);
  const SettingInfo* setting = FindSetting(name.c_str());
  if (!setting) {
    *error = "unknown setting '" + name + "'; the settings are " + SettingNames();
    return false;
  }
  uint32_t value = 0;
  const std::string range = "0.." + std::to_string(setting->isBool ? 1u : setting->maxValue);
  const bool number = ParseUint32(valueText, &value);
  if (!number && IsNumberBeyond32Bits(valueText)) {
    *error = text + " is out of range " + range;
    return false;
  }
  if (!number) {
    *error = "'" + valueText + "' is not a number (decimal or 0x hexadecimal); " + name + " takes " + range;
    return false;
  }
  if (value > (setting->isBool ? 1u : setting->maxValue)) {
    *error = text + " is out of range " + range;
    return false;
  }
  out->setting = setting;
  out->value = value;
  return true;
}
