#include "site/site_settings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>

#include "journal/journal_line.h"

namespace site {
namespace {

struct Key {
  const char* section;
  const char* name;
  std::string SiteSettings::*member;
  bool SiteSettingsEdits::*edited;
  std::optional<std::string> (*problem)(const std::string&);
};

std::optional<std::string> CheckedAtStart(const std::string&) { return std::nullopt; }

const Key kKeys[] = {
    {"alert", "command", &SiteSettings::alert_command, &SiteSettingsEdits::alert_command,
     CommandProblem},
    {"alert", "webhook", &SiteSettings::alert_webhook, &SiteSettingsEdits::alert_webhook,
     WebhookProblem},
    {"metrics", "listen", &SiteSettings::metrics_listen, &SiteSettingsEdits::metrics_listen,
     ListenProblem},
    // Checked against config.ini's login address and interval, once, at start.
    {"session", "keepalive", &SiteSettings::keepalive, &SiteSettingsEdits::keepalive,
     CheckedAtStart},
    {"session", "every", &SiteSettings::keepalive_every, &SiteSettingsEdits::keepalive_every,
     CheckedAtStart},
    {"live", "url", &SiteSettings::live_url, &SiteSettingsEdits::live_url, WebhookProblem},
    // Junk keeps the web viewer off, said at start, rather than falling back
    // to an address the operator did not ask for.
    {"live", "listen", &SiteSettings::live_listen, &SiteSettingsEdits::live_listen,
     CheckedAtStart},
};

const Key* KeyNamed(const std::string& section, const std::string& name) {
  for (const Key& key : kKeys) {
    if (section == key.section && name == key.name) return &key;
  }
  return nullptr;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Well-formed UTF-8 with no control character but tab.
bool IsCleanUtf8(const std::string& text) {
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    length = journal::Utf8Length(text, i);
    const auto byte = static_cast<unsigned char>(text[i]);
    if (length == 0 || (byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
  }
  return true;
}

std::string LineProblem(int line_number, const std::string& what) {
  return u8"site.ini 第 " + std::to_string(line_number) + u8" 行：" + what;
}

// One line of site.ini as the reader takes it, with where it lies in the
// file's bytes, so a save can change one value and keep all else.
struct Line {
  enum Kind { kNothing, kNotUtf8, kSection, kUnclosedSection, kNoEquals, kEntry };
  Kind kind = kNothing;  // kNothing: blank or a comment
  int number = 0;
  std::size_t end = 0;  // where its LF is, or the file's end
  std::string section;  // the one it is in; for a section line, its own
  std::string name;
  std::string value;
  std::size_t value_start = 0;  // the value's bytes in the file
  std::size_t value_end = 0;
};

std::vector<Line> LinesOf(const std::string& bytes) {
  std::vector<Line> lines;
  std::string section;
  // A BOM some editors add.
  std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < bytes.size()) {
    Line line;
    line.number = static_cast<int>(lines.size()) + 1;
    line.end = std::min(bytes.find('\n', start), bytes.size());
    const std::string text = Trimmed(bytes.substr(start, line.end - start));
    line.section = section;
    if (text.empty() || text[0] == '#' || text[0] == ';') {
      line.kind = Line::kNothing;
    } else if (!IsCleanUtf8(text)) {
      line.kind = Line::kNotUtf8;
    } else if (text.front() == '[') {
      line.kind = text.back() == ']' ? Line::kSection : Line::kUnclosedSection;
      section = line.kind == Line::kSection ? Trimmed(text.substr(1, text.size() - 2)) : "?";
      line.section = section;
    } else if (text.find('=') == std::string::npos) {
      line.kind = Line::kNoEquals;
    } else {
      line.kind = Line::kEntry;
      const std::size_t equals = bytes.find('=', start);
      line.name = Trimmed(bytes.substr(start, equals - start));
      line.value = Trimmed(bytes.substr(equals + 1, line.end - equals - 1));
      // An empty value goes right after the =, before any CR.
      line.value_start =
          line.value.empty() ? equals + 1 : bytes.find_first_not_of(" \t\r", equals + 1);
      line.value_end = line.value_start + line.value.size();
    }
    lines.push_back(std::move(line));
    start = lines.back().end + 1;
  }
  return lines;
}

// Why what is at site.ini's place was not read, in words; nothing when it was
// read or nothing is there.
std::optional<std::string> WhyUnread(const platform::FileBytes& content) {
  if (content.read || content.missing) return std::nullopt;
  if (content.too_large) {
    return u8"大于 " + std::to_string(kMaxSiteSettingsBytes / 1024) + " KiB";
  }
  switch (content.error) {
    case EACCES:
    case EPERM: return u8"没有读取权限";
    case EISDIR: return u8"是一个文件夹";
    case platform::kNotRegularFileError: return u8"不是普通文件，而是设备、FIFO 或套接字";
    case ENOENT: return u8"是指向不存在的文件的符号链接";
    case ELOOP: return u8"符号链接层数过多";
    default: return std::string(std::strerror(content.error));
  }
}

// `bytes` with `key` set to `value`: in the line that counts (the last), or
// in a line added after the last of its section, or in its section added at
// the end. Lines end as the file's first line does.
std::string WithValue(std::string bytes, const Key& key, const std::string& value) {
  const std::vector<Line> lines = LinesOf(bytes);
  const Line* counts = nullptr;
  const Line* last_of_section = nullptr;
  for (const Line& line : lines) {
    if (line.kind == Line::kNothing || line.section != key.section) continue;
    last_of_section = &line;
    if (line.kind == Line::kEntry && line.name == key.name) counts = &line;
  }
  if (counts != nullptr) {
    return bytes.replace(counts->value_start, counts->value_end - counts->value_start, value);
  }
  const std::size_t first_end = bytes.find('\n');
  const std::string eol =
      first_end != std::string::npos && first_end > 0 && bytes[first_end - 1] == '\r' ? "\r\n"
                                                                                      : "\n";
  const std::string entry = std::string(key.name) + "=" + value;
  if (last_of_section != nullptr) {
    if (last_of_section->end >= bytes.size()) return bytes + eol + entry;
    return bytes.insert(last_of_section->end + 1, entry + eol);
  }
  if (!bytes.empty() && bytes.back() != '\n') bytes += eol;
  if (!bytes.empty()) bytes += eol;
  return bytes + "[" + key.section + "]" + eol + entry + eol;
}

}  // namespace

bool SiteSettings::operator==(const SiteSettings& other) const {
  return std::all_of(std::begin(kKeys), std::end(kKeys),
                     [&](const Key& key) { return this->*key.member == other.*key.member; });
}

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
// HTTP server takes as written (no names, no shorthand, no octal), and the one
// the C library's IPv4 reader takes. It would stop at a NUL, which is no octet.
bool IsDottedQuad(const std::string& host) {
  in_addr address{};
  return host.find('\0') == std::string::npos && inet_pton(AF_INET, host.c_str(), &address) == 1;
}

}  // namespace

std::string HostOrLoopback(const std::string& host) { return host.empty() ? "127.0.0.1" : host; }

std::optional<ListenAddress> ParseListenAddress(const std::string& value) {
  const std::size_t colon = value.find(':');
  const bool bare_port = colon == std::string::npos;
  // The HTTP server here is built without IPv6, so an address with more than
  // one colon (bracketed or not) cannot be served.
  if (!bare_port && value.find(':', colon + 1) != std::string::npos) return std::nullopt;
  ListenAddress address;
  address.host = bare_port ? HostOrLoopback({}) : value.substr(0, colon);
  const std::string port = bare_port ? value : value.substr(colon + 1);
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

std::optional<std::string> SettingProblem(std::string SiteSettings::*member,
                                          const std::string& value) {
  // A line break in a value would make a line of its own.
  if (!IsCleanUtf8(value)) return u8"含有控制字符";
  for (const Key& key : kKeys) {
    if (key.member == member) return key.problem(value);
  }
  return std::nullopt;
}

SiteSettingsFile ReadSiteSettings(const std::string& path) {
  SiteSettingsFile file;
  const platform::FileBytes content = platform::ReadFileBytes(path, kMaxSiteSettingsBytes);
  if (const auto why = WhyUnread(content)) {
    file.unreadable = u8"site.ini 无法读取（" + *why + u8"），其中的设置都未使用";
    file.problems.push_back(file.unreadable);
    return file;
  }
  if (content.read && (content.mode & 077) != 0) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", content.mode);
    file.problems.push_back(
        u8"site.ini 的权限是 " + std::string(mode) +
        u8"，同组或其他用户也能访问其中的密钥；应为 0600，保存设置时即改为 0600");
  }
  std::map<std::string, int> sections_seen;
  std::map<std::string, int> keys_seen;
  for (const Line& line : LinesOf(content.bytes)) {
    const auto name_it = [&](const char* what) {
      file.problems.push_back(LineProblem(line.number, what));
    };
    switch (line.kind) {
      case Line::kNothing: continue;
      case Line::kNotUtf8: name_it(u8"不是 UTF-8 文本，已忽略"); continue;
      case Line::kUnclosedSection: name_it(u8"节名缺少 ]，已忽略"); continue;
      case Line::kNoEquals: name_it(u8"不是 键=值，已忽略"); continue;
      case Line::kSection: {
        const auto [seen, first] = sections_seen.emplace(line.section, line.number);
        if (!first) {
          file.problems.push_back(LineProblem(
              line.number, u8"节 [" + line.section + u8"] 与第 " + std::to_string(seen->second) +
                               u8" 行重复，其中的设置合在一起，同名的以后出现的为准"));
        }
        continue;
      }
      case Line::kEntry: break;
    }
    const std::string what = "[" + line.section + "] " + line.name;
    const Key* key = KeyNamed(line.section, line.name);
    if (key == nullptr) {
      file.problems.push_back(LineProblem(line.number, u8"未知的设置 " + what + u8"，已忽略"));
      continue;
    }
    const auto [seen, first] = keys_seen.emplace(what, line.number);
    if (!first) {
      file.problems.push_back(LineProblem(
          line.number, what + u8" 与第 " + std::to_string(seen->second) + u8" 行重复，以此行为准"));
      seen->second = line.number;
    }
    if (const auto problem = SettingProblem(key->member, line.value)) {
      file.problems.push_back(
          LineProblem(line.number, what + u8" 无效（" + *problem + u8"），未使用"));
      file.settings.*key->member = std::string();
      continue;
    }
    file.settings.*key->member = line.value;
  }
  return file;
}

SiteSettingsSave SaveSiteSettings(const std::string& path, const SiteSettings& settings,
                                  const SiteSettingsEdits& edited) {
  SiteSettingsSave save;
  const platform::FileBytes content = platform::ReadFileBytes(path, kMaxSiteSettingsBytes);
  if (const auto why = WhyUnread(content)) {
    save.refused = u8"site.ini 无法读取（" + *why + u8"），没有保存，以免覆盖其中看不到的内容";
    return save;
  }
  const bool whole = content.bytes.empty();
  std::string bytes = content.bytes;
  for (const Key& key : kKeys) {
    const std::string& value = settings.*key.member;
    if (const auto problem = SettingProblem(key.member, value)) {
      save.refused = std::string("[") + key.section + "] " + key.name + u8" 无效（" + *problem +
                     u8"），没有保存";
      return save;
    }
    // A new file shows every key there is.
    if (whole || edited.*key.edited) bytes = WithValue(std::move(bytes), key, value);
  }
  if (bytes.size() > kMaxSiteSettingsBytes) {
    save.refused = u8"保存后的 site.ini 将大于 " + std::to_string(kMaxSiteSettingsBytes / 1024) +
                   u8" KiB，下次启动无法读取，没有保存";
    return save;
  }
  const platform::SaveOutcome outcome =
      platform::WriteFileAtomically(path, bytes, {}, platform::FileReaders::kOwnerOnly);
  save.saved = outcome.saved;
  save.error = outcome.error;
  return save;
}

}  // namespace site
