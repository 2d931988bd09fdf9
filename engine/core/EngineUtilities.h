// Library-wide routines shared by several subsystems: the debug file, quiet deletion, angle
// arithmetic on the 0..360 circle, text to and from 16-bit code units, and path helpers.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/Types.h"

namespace kvx {

class Variant;

class EngineUtilities {
 public:
  // Appends "<time of day> <value>\r\n" to the debug file, opening and closing it each call.
  // A failure to open or write raises error 75 to the caller.
  static void WriteDebugLine(const Variant& value);
  // The debug file: "Debug.Txt" in the folder the engine library was loaded from.
  static std::string DebugFilePath();
  // The folder holding the loaded engine library (no trailing separator).
  static std::string LibraryFolder();

  // Deletes a file and ignores every failure (missing file, no permission, a directory).
  static void DeleteFileQuietly(StringView path) noexcept;

  // The span edge (q or r) nearer to p around the circle; a tie gives r.
  static Single NearerSpanEdge(Single p, Single q, Single r);
  // Clips p to the span running from q up to r, wrapping through 360 when r < q.
  static Single ClipAngleToSpan(Single p, Single q, Single r);
  // The short-way rotation from a to b, in [-180, 180].
  static Single SignedAngleDifference(Single a, Single b);

  // Little-endian UTF-16 bytes of a text; the empty text gives the single byte 0.
  static std::vector<Byte> TextToCodeUnits(StringView text);
  // One character per complete pair of bytes; a trailing odd byte is ignored.
  static String CodeUnitsToText(std::span<const Byte> bytes);

  // When a is non-zero, b and c become true; otherwise both stay as they are.
  static void SetTwoFlags(Boolean a, Boolean& b, Boolean& c) noexcept;

  // The part of a path after its last separator ("\" or "/"); the whole path without one;
  // empty when the path ends in a separator.
  static String FileNameOfPath(StringView path);
};

}  // namespace kvx
