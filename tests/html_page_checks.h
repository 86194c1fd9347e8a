// Checks of an HTML page shared by the page tests: headless Chromium on a
// file (its console errors, a screenshot's drawn pixels), the references
// that leave the file, and the cells of the gene table as written.
#pragma once

#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "session_harness.h"

namespace halvorn::test_support {

inline constexpr const char* kChromium = "/usr/bin/chromium";
inline constexpr const char* kTidy = "/usr/bin/tidy";

// Under the sanitizers the browser, which is not instrumented, is left out:
// its page checks run in the plain build.
inline bool Installed(const char* program) {
#ifdef HALVORN_SANITIZED_BUILD
  if (std::string_view(program) == kChromium) return false;
#endif
  return std::filesystem::exists(program);
}

inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

struct BrowserRun {
  int status = -1;
  std::string out;
  std::string log;
};

// Chromium, headless, on the file with the given fragment; arguments before the URL.
inline BrowserRun Chromium(const TempFolder& folder, const std::string& file, const std::string& fragment,
                           const std::string& arguments) {
  const std::string command = "timeout 300 " + std::string(kChromium) +
                              " --headless --no-sandbox --disable-gpu --enable-logging=stderr --v=0 " + arguments +
                              " " + Quoted("file://" + file + fragment) + " > " + Quoted(folder / "browser.out") +
                              " 2> " + Quoted(folder / "browser.log");
  BrowserRun run;
  run.status = std::system(command.c_str());
  run.out = ReadFile(folder / "browser.out");
  run.log = ReadFile(folder / "browser.log");
  return run;
}

// The console's complaints in Chromium's log: uncaught errors, refused loads.
inline std::vector<std::string> ConsoleErrors(const std::string& log) {
  std::vector<std::string> errors;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line.find("CONSOLE") != std::string::npos || line.find("Uncaught") != std::string::npos ||
        line.find("Refused") != std::string::npos) {
      errors.push_back(line);
    }
    start = end + 1;
  }
  return errors;
}

inline std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

// The pixels of an 8-bit RGB or RGBA PNG that are not near white; -1 when it cannot be read.
inline long NonWhitePixels(const std::string& png) {
  if (png.size() < 33 || png.compare(1, 3, "PNG") != 0) return -1;
  const std::uint32_t width = BigEndian(png, 16);
  const std::uint32_t height = BigEndian(png, 20);
  const int depth = static_cast<unsigned char>(png[24]);
  const int colourType = static_cast<unsigned char>(png[25]);
  if (depth != 8 || (colourType != 2 && colourType != 6)) return -1;
  const std::size_t channels = colourType == 6 ? 4 : 3;
  std::string compressed;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = BigEndian(png, at);
    if (png.compare(at + 4, 4, "IDAT") == 0) compressed += png.substr(at + 8, length);
    at += 12 + length;
  }
  const std::size_t stride = width * channels;
  std::vector<unsigned char> raw(height * (stride + 1));
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size())) != Z_OK) {
    return -1;
  }
  std::vector<unsigned char> previous(stride, 0);
  std::vector<unsigned char> row(stride);
  long count = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    const unsigned char filter = raw[y * (stride + 1)];
    const unsigned char* line = &raw[y * (stride + 1) + 1];
    for (std::size_t x = 0; x < stride; ++x) {
      const int left = x >= channels ? row[x - channels] : 0;
      const int up = previous[x];
      const int upLeft = x >= channels ? previous[x - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 1:
          predicted = left;
          break;
        case 2:
          predicted = up;
          break;
        case 3:
          predicted = (left + up) / 2;
          break;
        case 4: {
          const int p = left + up - upLeft;
          const int pa = std::abs(p - left);
          const int pb = std::abs(p - up);
          const int pc = std::abs(p - upLeft);
          predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
          break;
        }
        default:
          break;
      }
      row[x] = static_cast<unsigned char>((line[x] + predicted) & 0xFF);
    }
    for (std::size_t x = 0; x < stride; x += channels) {
      if (row[x] < 235 || row[x + 1] < 235 || row[x + 2] < 235) ++count;
    }
    previous = row;
  }
  return count;
}

// Every src and href of the page: none may leave the file.
inline std::vector<std::string> OutsideReferences(const std::string& html) {
  std::vector<std::string> found;
  const std::regex reference(R"re((src|href)\s*=\s*"([^"]*)")re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), reference); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[2];
    if (target.empty() || target[0] == '#' || target.rfind("data:", 0) == 0) continue;
    found.push_back(target);
  }
  return found;
}

// The table rows of the page's gene table, each as its cells' text (entities left as written).
inline std::vector<std::vector<std::string>> GeneRows(const std::string& html) {
  std::vector<std::vector<std::string>> rows;
  const std::size_t table = html.find("<table class=\"data\" id=\"genes\"");
  const std::size_t body = html.find("<tbody>", table);
  const std::size_t end = html.find("</tbody>", body);
  if (table == std::string::npos || body == std::string::npos || end == std::string::npos) return rows;
  const std::string rowsText = html.substr(body, end - body);
  const std::regex rowPattern("<tr>(.*?)</tr>");
  const std::regex cellPattern("<td[^>]*>(.*?)</td>");
  for (auto r = std::sregex_iterator(rowsText.begin(), rowsText.end(), rowPattern); r != std::sregex_iterator(); ++r) {
    const std::string cells = (*r)[1];
    std::vector<std::string> row;
    for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cellPattern); c != std::sregex_iterator(); ++c) {
      row.push_back((*c)[1]);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace halvorn::test_support
