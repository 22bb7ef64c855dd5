#include "cycle/site_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace cycle {
namespace {

// Far more than three settings need; a larger file is something else.
constexpr uint64_t kMaxSiteSettingsBytes = 64 * 1024;

struct Key {
  const char* section;
  const char* name;
  std::string SiteSettings::*member;
  std::optional<std::string> (*problem)(const std::string&);
};

const Key kKeys[] = {
    {"alert", "command", &SiteSettings::alert_command, CommandProblem},
    {"alert", "webhook", &SiteSettings::alert_webhook, WebhookProblem},
    {"metrics", "listen", &SiteSettings::metrics_listen, ListenProblem},
};

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Well-formed UTF-8 with no control character but tab.
bool IsCleanUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
      ++i;
      continue;
    }
    int trail = 0;
    char32_t code = 0;
    if ((byte & 0xe0) == 0xc0) {
      trail = 1;
      code = byte & 0x1f;
    } else if ((byte & 0xf0) == 0xe0) {
      trail = 2;
      code = byte & 0x0f;
    } else if ((byte & 0xf8) == 0xf0) {
      trail = 3;
      code = byte & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(trail) >= text.size()) return false;
    for (int k = 1; k <= trail; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[trail] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
      return false;
    }
    i += trail + 1;
  }
  return true;
}

std::string LineProblem(int line_number, const std::string& what) {
  return u8"site.ini 第 " + std::to_string(line_number) + u8" 行：" + what;
}

}  // namespace

std::vector<std::string> SplitCommand(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        word += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '"') {
      quoted = true;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quoted) return {};
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::optional<std::string> CommandProblem(const std::string& value) {
  if (value.empty()) return std::nullopt;
  const std::vector<std::string> words = SplitCommand(value);
  if (words.empty()) return u8"引号不成对";
  if (words[0].empty()) return u8"没有程序名";
  return std::nullopt;
}

std::optional<std::string> WebhookProblem(const std::string& value) {
  if (value.empty()) return std::nullopt;
  for (const char* scheme : {"http://", "https://"}) {
    const std::string prefix(scheme);
    if (value.compare(0, prefix.size(), prefix) == 0) {
      const std::size_t host_end = value.find_first_of("/?#", prefix.size());
      const std::string authority = value.substr(prefix.size(), host_end - prefix.size());
      const std::size_t at = authority.rfind('@');
      if (authority.substr(at == std::string::npos ? 0 : at + 1).empty()) return u8"地址没有主机名";
      if (value.find_first_of(" \t") != std::string::npos) return u8"地址中有空白";
      return std::nullopt;
    }
  }
  return u8"地址须以 http:// 或 https:// 开头";
}

namespace {

// Four decimal octets, each 0-255 without a leading zero: the one form the
// HTTP server takes as written (no names, no shorthand, no octal).
bool IsDottedQuad(const std::string& host) {
  int octets = 0;
  for (std::size_t start = 0; start <= host.size(); ++octets) {
    std::size_t end = host.find('.', start);
    if (end == std::string::npos) end = host.size();
    const std::string octet = host.substr(start, end - start);
    if (octet.empty() || octet.size() > 3 ||
        octet.find_first_not_of("0123456789") != std::string::npos ||
        (octet.size() > 1 && octet[0] == '0') || std::stoi(octet) > 255) {
      return false;
    }
    start = end + 1;
  }
  return octets == 4;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(const std::string& value) {
  ListenAddress address;
  std::string port;
  if (value.empty()) return std::nullopt;
  if (value.find(':') == std::string::npos) {
    // A bare port listens on loopback only.
    address.host = "127.0.0.1";
    port = value;
  } else {
    // The HTTP server here is built without IPv6, so an address with more than
    // one colon (bracketed or not) cannot be served.
    const std::size_t colon = value.find(':');
    if (value.find(':', colon + 1) != std::string::npos) return std::nullopt;
    address.host = value.substr(0, colon);
    port = value.substr(colon + 1);
  }
  if (address.host != "localhost" && !IsDottedQuad(address.host)) return std::nullopt;
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const long number = std::strtol(port.c_str(), nullptr, 10);
  if (number < 1 || number > 65535) return std::nullopt;
  address.port = static_cast<uint16_t>(number);
  return address;
}

std::optional<std::string> ListenProblem(const std::string& value) {
  if (value.empty() || ParseListenAddress(value)) return std::nullopt;
  if (value[0] == '[' || std::count(value.begin(), value.end(), ':') > 1) {
    return u8"不支持 IPv6 地址；请写 端口 或 IPv4 地址:端口";
  }
  return u8"监听地址应为 端口、IPv4 地址:端口 或 localhost:端口，端口 1–65535";
}

SiteSettingsFile ReadSiteSettings(const std::string& path) {
  SiteSettingsFile file;
  const platform::FileBytes content = platform::ReadFileBytes(path, kMaxSiteSettingsBytes);
  if (content.too_large) {
    file.problems.push_back(u8"site.ini 大于 " + std::to_string(kMaxSiteSettingsBytes / 1024) +
                            u8" KiB，没有读取");
    return file;
  }
  std::string bytes = content.bytes;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);  // a BOM some editors add
  std::string section;
  int line_number = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string raw = bytes.substr(start, end - start);
    start = end + 1;
    ++line_number;
    const std::string line = Trimmed(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (!IsCleanUtf8(line)) {
      file.problems.push_back(LineProblem(line_number, u8"不是 UTF-8 文本，已忽略"));
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']') {
        file.problems.push_back(LineProblem(line_number, u8"节名缺少 ]，已忽略"));
        section = "?";
        continue;
      }
      section = Trimmed(line.substr(1, line.size() - 2));
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      file.problems.push_back(LineProblem(line_number, u8"不是 键=值，已忽略"));
      continue;
    }
    const std::string name = Trimmed(line.substr(0, equals));
    const std::string value = Trimmed(line.substr(equals + 1));
    const Key* key = nullptr;
    for (const Key& each : kKeys) {
      if (section == each.section && name == each.name) key = &each;
    }
    if (key == nullptr) {
      file.problems.push_back(
          LineProblem(line_number, u8"未知的设置 [" + section + "] " + name + u8"，已忽略"));
      continue;
    }
    if (const auto problem = key->problem(value)) {
      file.problems.push_back(LineProblem(
          line_number, "[" + section + "] " + name + u8" 无效（" + *problem + u8"），未使用"));
      file.settings.*key->member = std::string();
      continue;
    }
    file.settings.*key->member = value;
  }
  return file;
}

std::string SiteSettingsText(const SiteSettings& settings) {
  std::string text;
  std::string section;
  for (const Key& key : kKeys) {
    if (section != key.section) {
      section = key.section;
      text += (text.empty() ? "[" : "\n[") + section + "]\n";
    }
    text += std::string(key.name) + "=" + settings.*key.member + "\n";
  }
  return text;
}

platform::SaveOutcome SaveSiteSettings(const std::string& path, const SiteSettings& settings) {
  // A line break in a value would make a key of its own.
  for (const Key& key : kKeys) {
    if (!IsCleanUtf8(settings.*key.member)) return {false, EINVAL};
  }
  return platform::WriteFileAtomically(path, SiteSettingsText(settings));
}

}  // namespace cycle
