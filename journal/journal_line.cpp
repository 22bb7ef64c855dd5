#include "journal/journal_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cycle/verdict.h"

namespace journal {

using cycle::ChosenElement;
using cycle::OutcomeToken;
using cycle::StepName;

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The code point of the well-formed sequence of `length` (2 to 4) bytes at `pos`.
char32_t CodePointAt(const std::string& text, std::size_t pos, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  // The lead byte keeps its low 7 - length bits, so for length 3 the mask is 0xFF >> 4 = 0x0F, and
  // each trail byte adds six bits. Example: E2 80 A8 gives 0x2, then 0x80, then 0x2000 | 0x28 =
  // 0x2028.
  char32_t value = byte(0) & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) value = value << 6 | (byte(i) & 0x3F);
  return value;
}

}  // namespace

std::size_t Utf8Length(const std::string& text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  // Trail bytes 80 to BF, the overlong leads C0 and C1, and F5 and above all fall to the last
  // branch and count as invalid.
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the first trail byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 needs a first trail byte of A0 or more, which shuts out overlong three-byte forms. ED
    // allows at most 9F, which keeps out the surrogates D800 to DFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 needs 90 or more, which shuts out overlong four-byte forms. F4 allows at most 8F, so no
    // value goes past U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as invalid, so the caller replaces only its
  // lead byte and tries again at the next byte.
  if (pos + length > text.size()) return 0;
  if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) return 0;
  }
  return length;
}

bool MovesText(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) || code_point == 0x200E ||
         code_point == 0x200F || (code_point >= 0x2028 && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

std::string EscapedField(const std::string& text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    const std::size_t length = Utf8Length(text, pos);
    // An invalid byte becomes one U+FFFD and the walk moves on by one byte, so each stray trail
    // byte of a broken sequence gets its own replacement.
    if (length == 0) {
      out += kReplacement;
      ++pos;
      continue;
    }
    if (length > 1 && MovesText(CodePointAt(text, pos, length))) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X",
                    static_cast<unsigned>(CodePointAt(text, pos, length)));
      out += hex;
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.append(text, pos, length);
    }
    pos += length;
  }
  return out;
}

namespace {

// The value of an element's field, when the press chose one.
std::vector<std::string> OfElement(const StepRecord& step,
                                   std::string cycle::ChosenElement::*member) {
  // Empty when no element was chosen, so neither the key nor an empty value gets written.
  if (!step.element) return {};
  return {*step.element.*member};
}

const char* KindWord(cycle::PressRequest::Kind kind) {
  switch (kind) {
    case cycle::PressRequest::Kind::kNavigation: return "navigation";
    case cycle::PressRequest::Kind::kForm: return "form";
    case cycle::PressRequest::Kind::kBackground: break;
  }
  return "background";
}

// How a request was answered, in a word: the refusing status, the engine's
// name for the network error, "ok" (2xx or 3xx, or no failure seen), or
// "sent" for a background request, whose answer is not seen.
std::string StatusWord(const cycle::PressRequest& request) {
  // A network error wins over any status, and a request with neither counts as answered.
  if (!request.network_error.empty()) return request.network_error;
  if (request.http_status >= 400) return std::to_string(request.http_status);
  return request.kind == cycle::PressRequest::Kind::kBackground ? "sent" : "ok";
}

// The `index`th request read back so far, made when it is the first field to name it.
cycle::PressRequest& RequestAt(StepRecord& step, std::size_t index) {
  // Makes the list on first use and grows it with default requests. If a field names request 2
  // while the list is empty, requests 0 and 1 stay blank for later fields to fill.
  if (!step.set_off) step.set_off.emplace();
  if (step.set_off->size() <= index) step.set_off->resize(index + 1);
  return (*step.set_off)[index];
}

// An empty value is left out, unless it is one that was there (a dialog's).
void AddField(std::string& line, const std::string& key, const std::string& value,
              bool even_empty = false) {
  // Only the value is escaped. The key is written as it stands, so keys must hold no tab, '=' or
  // line break.
  if (value.empty() && !even_empty) return;
  line += '\t';
  line += key;
  line += '=';
  line += EscapedField(value);
}

std::string LineStart(const LocalTime& time, int64_t cycle_number, const std::string& what,
                      const std::string& token) {
  // These are the four leading columns the reader requires. The step and token are escaped, so a
  // tab inside them cannot shift the columns.
  return platform::TimeText(time) + "\tcycle=" + std::to_string(cycle_number) + '\t' +
         EscapedField(what) + '\t' + EscapedField(token);
}

}  // namespace

std::string CycleLine(const LocalTime& time, int64_t cycle_number, const std::string& what,
                      const std::string& token,
                      const std::vector<std::pair<std::string, std::string>>& details) {
  std::string line = LineStart(time, cycle_number, what, token);
  for (const auto& [key, value] : details) AddField(line, key, value);
  return line + '\n';
}

const std::vector<StepField>& StepFields() {
  using Values = std::vector<std::string>;
  static const std::vector<StepField> fields = {
      {"status",
       [](const StepRecord& step) {
         // The status is written only for an HTTP-error outcome. When read back, atoi gives 0 for
         // text that is not a number.
         return step.outcome == Outcome::kHttpError ? Values{std::to_string(step.http_status)}
                                                    : Values{};
       },
       [](StepRecord& step, const std::string& value) {
         step.http_status = std::atoi(value.c_str());
       },
       false},
      {"asked", [](const StepRecord& step) { return Values{step.address_asked}; },
       [](StepRecord& step, const std::string& value) { step.address_asked = value; }, false},
      {"load_ms",
       [](const StepRecord& step) {
         // A zero or negative time is left out, so a step that was not timed reads back as 0.
         return step.load_ms > 0 ? Values{std::to_string(step.load_ms)} : Values{};
       },
       [](StepRecord& step, const std::string& value) { step.load_ms = std::atoll(value.c_str()); },
       false},
      {"shown", [](const StepRecord& step) { return Values{step.address_shown}; },
       [](StepRecord& step, const std::string& value) { step.address_shown = value; }, false},
      {"title", [](const StepRecord& step) { return Values{step.title}; },
       [](StepRecord& step, const std::string& value) { step.title = value; }, false},
      {"element",
       [](const StepRecord& step) { return step.element ? Values{step.element->tag} : Values{}; },
       [](StepRecord& step, const std::string& value) { step.element.emplace().tag = value; },
       false},
      // The element's other fields follow its tag: without it they name nothing.
      {"type", [](const StepRecord& step) { return OfElement(step, &ChosenElement::type); },
       [](StepRecord& step, const std::string& value) {
         if (step.element) step.element->type = value;
       },
       false},
      {"caption",
       [](const StepRecord& step) { return OfElement(step, &ChosenElement::caption_or_address); },
       [](StepRecord& step, const std::string& value) {
         if (step.element) step.element->caption_or_address = value;
       },
       false},
      {"position",
       [](const StepRecord& step) {
         return step.element ? Values{std::to_string(step.element->position)} : Values{};
       },
       [](StepRecord& step, const std::string& value) {
         if (step.element) step.element->position = std::atoi(value.c_str());
       },
       false},
      // What a press set off: counts for grep, each request's answer, then
      // each request; an older line has none of them.
      {"requests",
       [](const StepRecord& step) {
         return step.set_off ? Values{std::to_string(step.set_off->size())} : Values{};
       },
       [](StepRecord& step, const std::string&) {
         // Only makes sure the list exists, so a press that set off nothing is written as
         // requests=0 and reads back as an empty list rather than none.
         if (!step.set_off) step.set_off.emplace();
       },
       false},
      {"refused",
       [](const StepRecord& step) {
         if (!step.set_off) return Values{};
         return Values{std::to_string(std::count_if(step.set_off->begin(), step.set_off->end(),
                                                    [](const auto& r) { return r.Refused(); }))};
       },
       [](StepRecord&, const std::string&) {},  // follows from the statuses
       false},
      {"statuses",
       [](const StepRecord& step) {
         // Nothing is written for an empty list, so the statuses field never holds a lone empty
         // word.
         if (!step.set_off || step.set_off->empty()) return Values{};
         std::string words;
         for (const cycle::PressRequest& request : *step.set_off) {
           words += (words.empty() ? "" : ",") + StatusWord(request);
         }
         return Values{words};
       },
       [](StepRecord& step, const std::string& value) {
         std::size_t index = 0;
         // The loop runs while start <= size, so a trailing comma yields a final empty word.
         // Example: "sent,404" gives request 0 status atoi("sent") = 0 and request 1 status 404.
         for (std::size_t start = 0; start <= value.size(); ++index) {
           const std::size_t comma = std::min(value.find(',', start), value.size());
           const std::string word = value.substr(start, comma - start);
           cycle::PressRequest& request = RequestAt(step, index);
           // Only words starting with "net::" count as network errors. The words "ok" and "sent"
           // parse to status 0.
           if (word.rfind("net::", 0) == 0) {
             request.network_error = word;
           } else {
             request.http_status = std::atoi(word.c_str());
           }
           start = comma + 1;
         }
       },
       false},
      // "form POST http://...": its kind, method and address.
      {"request",
       [](const StepRecord& step) {
         Values items;
         if (!step.set_off) return items;
         for (const cycle::PressRequest& request : *step.set_off) {
           items.push_back(std::string(KindWord(request.kind)) + ' ' + request.method + ' ' +
                           request.address);
         }
         return items;
       },
       [](StepRecord& step, const std::string& value) {
         // The first request not yet given its method is this one.
         std::size_t index = 0;
         // Takes the first request whose method is still empty, so the request fields fill
         // requests 0, 1, 2 in turn even after statuses has already made them.
         while (step.set_off && index < step.set_off->size() &&
                !(*step.set_off)[index].method.empty()) {
           ++index;
         }
         cycle::PressRequest& request = RequestAt(step, index);
         const std::size_t first = value.find(' ');
         const std::size_t second = value.find(' ', first == std::string::npos ? 0 : first + 1);
         const std::string kind = value.substr(0, first);
         for (auto k : {cycle::PressRequest::Kind::kNavigation, cycle::PressRequest::Kind::kForm,
                        cycle::PressRequest::Kind::kBackground}) {
           // A kind word not in the list leaves the request's kind as it was.
           if (kind == KindWord(k)) request.kind = k;
         }
         // A value with no space sets at most the kind. The method stays empty, so the next
         // request field fills this same request.
         if (first == std::string::npos) return;
         // When there is no second space, the length wraps past the end and the method takes the
         // rest of the value, while the address stays as it was.
         request.method = value.substr(first + 1, second - first - 1);
         if (second != std::string::npos) request.address = value.substr(second + 1);
       },
       false},
      {"dialog", [](const StepRecord& step) { return step.dialog_texts; },
       [](StepRecord& step, const std::string& value) { step.dialog_texts.push_back(value); },
       true},
      {"renderer_ended", [](const StepRecord& step) { return step.renderers_ended; },
       [](StepRecord& step, const std::string& value) { step.renderers_ended.push_back(value); },
       true},
      // The picture of the page, under the logs folder (step_pictures.h).
      {"shot", [](const StepRecord& step) { return Values{step.shot}; },
       [](StepRecord& step, const std::string& value) { step.shot = value; }, false},
  };
  return fields;
}

std::string JournalLine(int64_t cycle_number, const StepRecord& step) {
  std::string line =
      LineStart(step.at.local, cycle_number, StepName(step), OutcomeToken(step.outcome));
  for (const StepField& field : StepFields()) {
    // Each value becomes its own key=value field in table order, so a list field repeats its key,
    // as in one dialog field per dialog text.
    for (const std::string& value : field.values(step)) {
      AddField(line, field.key, value, field.even_empty);
    }
  }
  return line + '\n';
}

}  // namespace journal
