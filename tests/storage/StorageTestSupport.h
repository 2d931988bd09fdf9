// Small helpers shared by the storage tests: byte literals, a scratch directory removed at
// the end of each test, and expecting a kvx::Error of a given number.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/StringUtil.h"
#include "core/Types.h"
#include "storage/PCKFileClass.h"

namespace kvx::test {

using Bytes = std::vector<Byte>;

inline Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<Byte>(v));
  return out;
}

// The UTF-16LE bytes of ASCII text.
inline Bytes Utf16(std::string_view ascii) {
  Bytes out;
  for (char c : ascii) {
    out.push_back(static_cast<Byte>(c));
    out.push_back(0);
  }
  return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes LongBytes(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  return B({static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF), static_cast<int>((u >> 16) & 0xFF),
            static_cast<int>(u >> 24)});
}

// A string payload: byte length, then UTF-16LE text.
inline Bytes StringBytes(std::string_view ascii) {
  return Cat({LongBytes(static_cast<std::int32_t>(ascii.size() * 2)), Utf16(ascii)});
}

// A PCK file of the given name holding the given bytes.
inline Ref<PCKFileClass> FileOf(const String& name, const Bytes& bytes) {
  auto f = MakeRef<PCKFileClass>();
  f->Filename = name;
  f->SetContents(std::span<const Byte>(bytes));
  return f;
}

// The bytes a PCK file holds.
inline Bytes Held(const PCKFileClass& f) {
  auto s = f.Bytes();
  return Bytes(s.begin(), s.end());
}

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("kvx-storage-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Native(const std::string& name = "") const {
    return name.empty() ? path_.string() : (path_ / name).string();
  }
  String Path(const std::string& name = "") const { return FromUtf8(Native(name)); }

  void Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// Limits the size of files this process writes while alive, so that a write fails part-way
// as it would on a full disk (the write reports EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

// Runs f and expects a kvx::Error of the number whose description contains the fragment.
template <class F>
void ExpectError(Long number, const std::string& fragment, F&& f) {
  try {
    f();
    ADD_FAILURE() << "expected error " << number;
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), number) << e.what();
    EXPECT_NE(ToUtf8(e.Description()).find(fragment), std::string::npos) << e.what();
  }
}

}  // namespace kvx::test
