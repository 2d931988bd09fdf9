/*
 * Gathers stateless helpers for files, angles and text. WriteDebugLine finds its file through
 * DebugFilePath and LibraryFolder, while ClipAngleToSpan falls back on NearerSpanEdge for an angle
 * outside the span. Angles are in degrees and are folded at most once, so inputs are expected
 * within 0..360.
 */
#include "core/EngineUtilities.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/Clock.h"
#include "core/Error.h"
#include "core/StringUtil.h"
#include "core/Variant.h"

namespace kvx {

namespace {
// The circular distance between two angles, folded into 0..180.
double circularDistance(double from, double to) {
  double d = std::fabs(to - from);
  // The other way round is shorter: 350 and 10 differ by 340, which becomes 20.
  if (d > 180) d = 360 - d;
  return d;
}

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
}  // namespace

std::string EngineUtilities::LibraryFolder() {
  Dl_info info{};
  // Any function of this library tells dladdr which shared object to describe.
  if (dladdr(reinterpret_cast<void*>(&EngineUtilities::LibraryFolder), &info) == 0 || info.dli_fname == nullptr) {
    return std::filesystem::current_path().string();
  }
  std::filesystem::path lib = std::filesystem::absolute(info.dli_fname);
  return lib.parent_path().string();
}

std::string EngineUtilities::DebugFilePath() { return LibraryFolder() + "/Debug.Txt"; }

void EngineUtilities::WriteDebugLine(const Variant& value) {
  const std::string path = DebugFilePath();
  const std::string line = Clock::TimeOfDayText() + " " + ToUtf8(value.ToText()) + "\r\n";
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) ThrowError(ErrorNumber::DeviceIoError, "Cannot open the debug file " + path);
  const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  // Buffered bytes may be written out only here, so a full disk can show up as a failed close.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) ThrowError(ErrorNumber::DeviceIoError, "Cannot write the debug file " + path);
}

void EngineUtilities::DeleteFileQuietly(StringView path) noexcept {
  try {
    std::error_code ec;
    std::filesystem::path p(ToUtf8(path));
    // The type test keeps remove from deleting an empty directory; a symlink goes itself, not its
    // target.
    if (std::filesystem::is_regular_file(p, ec) || std::filesystem::is_symlink(p, ec)) std::filesystem::remove(p, ec);
  } catch (...) {
    // Deletion is best effort by contract: nothing may escape.
  }
}

Single EngineUtilities::NearerSpanEdge(Single p, Single q, Single r) {
  return circularDistance(p, q) < circularDistance(p, r) ? q : r;
}

Single EngineUtilities::ClipAngleToSpan(Single p, Single q, Single r) {
  // With r below q the span crosses 360: from 350 to 10, both 355 and 5 lie inside. An angle equal
  // to an edge falls through, and NearerSpanEdge returns that edge.
  if (r >= q) {
    if (q < p && p < r) return p;
  } else if (p > q || p < r) {
    return p;
  }
  return NearerSpanEdge(p, q, r);
}

Single EngineUtilities::SignedAngleDifference(Single a, Single b) {
  const double da = a;
  const double db = b;
  if (da > db) {
    const double c = da - db;
    // Crossing zero flips the sign: 350 to 10 gives 20, and 10 to 350 gives -20 below.
    return static_cast<Single>(c > 180 ? 360 - c : db - da);
  }
  const double d = db - da;
  return static_cast<Single>(d > 180 ? d - 360 : d);
}

std::vector<Byte> EngineUtilities::TextToCodeUnits(StringView text) {
  if (text.empty()) return {0};
  std::vector<Byte> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<Byte>(c & 0xFF));
    bytes.push_back(static_cast<Byte>(c >> 8));
  }
  return bytes;
}

String EngineUtilities::CodeUnitsToText(std::span<const Byte> bytes) {
  String text;
  // The single 0 byte that stands for empty text makes no pair, so it decodes to empty again.
  const std::size_t n = bytes.size() / 2;
  text.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    text.push_back(static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  }
  return text;
}

void EngineUtilities::SetTwoFlags(Boolean a, Boolean& b, Boolean& c) noexcept {
  if (a != 0) {
    b = kTrue;
    c = kTrue;
  }
}

String EngineUtilities::FileNameOfPath(StringView path) {
  // i stays one past the examined character, so the unsigned counter stops at 0 without wrapping.
  for (std::size_t i = path.size(); i > 0; --i) {
    if (isSeparator(path[i - 1])) return String(path.substr(i));
  }
  return String(path);
}

}  // namespace kvx
