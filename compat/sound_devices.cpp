// DirectSoundEnumerateA over ALSA's device lists.
//
// /proc/asound/pcm has one line per PCM device:
//   "CC-DD: id : name : playback N : capture M"
// and /proc/asound/cards two lines per card, the first
//   " C [id             ]: driver - short name"
// A device plays when its line has a "playback" field. Its GUID is a hash
// of the card's identifier (its number when the cards list is missing),
// the device number and the device name, so it stays the same across runs
// and across a renumbering of the cards.

#include <dsound.h>

#include <brellan_com.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Card {
  std::string id;
  std::string name;
};

struct Device {
  std::string description;
  std::string module;
  GUID guid;
};

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

std::vector<std::string> Split(const std::string& text, const char* separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + std::strlen(separator);
  }
}

// Cards by number, from the first line of each card's entry.
std::map<int, Card> ParseCards(const char* text) {
  std::map<int, Card> cards;
  if (!text) return cards;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t open = line.find('[');
    size_t close = line.find("]:", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) continue;
    char* end = nullptr;
    long number = std::strtol(line.c_str(), &end, 10);
    if (end == line.c_str() || static_cast<size_t>(end - line.c_str()) > open || number < 0) continue;
    Card card;
    card.id = Trim(line.substr(open + 1, close - open - 1));
    std::string rest = line.substr(close + 2);
    size_t dash = rest.find(" - ");
    card.name = Trim(dash == std::string::npos ? rest : rest.substr(dash + 3));
    cards[static_cast<int>(number)] = card;
  }
  return cards;
}

// 64-bit FNV-1a.
uint64_t Fnv1a(const std::string& text, uint64_t hash) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// A GUID from the device's identity: two FNV-1a hashes with different
// offsets, marked as a custom (version 8) RFC 9562 identifier.
GUID GuidFromKey(const std::string& key) {
  uint64_t high = Fnv1a(key, 0xcbf29ce484222325ULL);
  uint64_t low = Fnv1a(key, 0x84222325cbf29ce4ULL);
  GUID guid;
  guid.Data1 = static_cast<DWORD>(high >> 32);
  guid.Data2 = static_cast<WORD>(high >> 16);
  guid.Data3 = static_cast<WORD>((high & 0x0FFF) | 0x8000);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<BYTE>(low >> (56 - 8 * i));
  guid.Data4[0] = static_cast<BYTE>((guid.Data4[0] & 0x3F) | 0x80);
  return guid;
}

std::string CardKey(const std::map<int, Card>& cards, int number) {
  auto card = cards.find(number);
  return card != cards.end() && !card->second.id.empty() ? card->second.id : std::to_string(number);
}

// The playback devices of the pcm list.
std::vector<Device> DevicesFromPcm(const char* text, const std::map<int, Card>& cards) {
  std::vector<Device> devices;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    int card = -1;
    int device = -1;
    if (std::sscanf(line.c_str(), "%d-%d:", &card, &device) != 2 || card < 0 || device < 0) continue;
    std::vector<std::string> fields = Split(line.substr(line.find(':') + 1), " : ");
    bool plays = false;
    for (size_t i = 2; i < fields.size(); ++i) plays = plays || Trim(fields[i]).rfind("playback", 0) == 0;
    if (!plays || fields.size() < 2) continue;
    std::string name = Trim(fields[1]);
    if (name.empty()) name = Trim(fields[0]);
    Device entry;
    auto known = cards.find(card);
    entry.description = known != cards.end() && !known->second.name.empty()
                            ? name + " (" + known->second.name + ")"
                            : name;
    entry.module = "hw:" + std::to_string(card) + "," + std::to_string(device);
    entry.guid = GuidFromKey(CardKey(cards, card) + "," + std::to_string(device) + "," + name);
    devices.push_back(entry);
  }
  return devices;
}

// One device per card, when there is no pcm list.
std::vector<Device> DevicesFromCards(const std::map<int, Card>& cards) {
  std::vector<Device> devices;
  for (const auto& card : cards) {
    Device entry;
    entry.description = card.second.name.empty() ? card.second.id : card.second.name;
    entry.module = "hw:" + std::to_string(card.first);
    entry.guid = GuidFromKey(CardKey(cards, card.first));
    devices.push_back(entry);
  }
  return devices;
}

// The whole text of a /proc file (which reports no size); false when it
// cannot be opened.
bool ReadProcFile(const char* path, std::string* text) {
  std::ifstream file(path);
  if (!file) return false;
  std::ostringstream contents;
  contents << file.rdbuf();
  *text = contents.str();
  return true;
}

// Texts given by BrellanUseSoundDeviceTexts, in place of the /proc files.
struct DeviceTexts {
  bool use = false;
  bool havePcm = false, haveCards = false;
  std::string pcm, cards;
};
std::mutex deviceTextsLock;
DeviceTexts deviceTexts;

}  // namespace

void BrellanUseSoundDeviceTexts(BOOL use, const char* pcmText, const char* cardsText) {
  std::lock_guard<std::mutex> lock(deviceTextsLock);
  deviceTexts = DeviceTexts();
  deviceTexts.use = use != FALSE;
  if (!deviceTexts.use) return;
  deviceTexts.havePcm = pcmText != nullptr;
  deviceTexts.haveCards = cardsText != nullptr;
  if (pcmText) deviceTexts.pcm = pcmText;
  if (cardsText) deviceTexts.cards = cardsText;
}

HRESULT BrellanEnumerateSoundDevices(const char* pcmText, const char* cardsText, LPDSENUMCALLBACKA callback,
                                     LPVOID context) {
  if (!callback) return DSERR_INVALIDPARAM;
  std::map<int, Card> cards = ParseCards(cardsText);
  std::vector<Device> devices = pcmText ? DevicesFromPcm(pcmText, cards) : DevicesFromCards(cards);
  if (!callback(nullptr, "Primary Sound Driver", "", context)) return DS_OK;
  for (Device& device : devices) {
    if (!callback(&device.guid, device.description.c_str(), device.module.c_str(), context)) break;
  }
  return DS_OK;
}

HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA pDSEnumCallback, LPVOID pContext) {
  std::string pcm;
  std::string cards;
  bool havePcm = false, haveCards = false, given = false;
  {
    std::lock_guard<std::mutex> lock(deviceTextsLock);
    given = deviceTexts.use;
    if (given) {
      havePcm = deviceTexts.havePcm;
      haveCards = deviceTexts.haveCards;
      pcm = deviceTexts.pcm;
      cards = deviceTexts.cards;
    }
  }
  if (!given) {
    havePcm = ReadProcFile("/proc/asound/pcm", &pcm);
    haveCards = ReadProcFile("/proc/asound/cards", &cards);
  }
  return BrellanEnumerateSoundDevices(havePcm ? pcm.c_str() : nullptr, haveCards ? cards.c_str() : nullptr,
                                      pDSEnumCallback, pContext);
}
