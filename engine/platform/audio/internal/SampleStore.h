// The samples of a sound buffer, shared by the buffer and its duplicates; the platform's
// copy is deleted when the last of them ends.
#pragma once

#include <memory>
#include <vector>

#include "core/Types.h"
#include "platform/audio/WaveFormat.h"
#include "platform/audio/internal/OpenALOutput.h"

namespace kvx {

struct SampleStore {
  SampleStore(std::shared_ptr<OpenALOutput> out, const WaveFormat& f, std::vector<Byte> b)
      : output(std::move(out)), format(f), bytes(std::move(b)), id(output->CreateSamples(format, bytes)) {}
  ~SampleStore() { output->DeleteSamples(id); }
  SampleStore(const SampleStore&) = delete;
  SampleStore& operator=(const SampleStore&) = delete;

  std::shared_ptr<OpenALOutput> output;
  WaveFormat format;
  std::vector<Byte> bytes;
  OpenALOutput::Id id;
};

}  // namespace kvx
