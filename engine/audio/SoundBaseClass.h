// A loaded sound: the samples of WAV data in one platform buffer, from which playing copies
// (SoundInstanceClass) are made. The WAV data is read from the PCK file in memory; nothing is
// written to disk.
//
// Ownership: the base holds its buffer; every instance holds a duplicate that shares the
// samples, so instances play on after their base has ended.
//
// Errors: ImportWAVSound raises error 91 for a Nothing file or when no audio device is open,
// 321 for damaged WAV data, 5 for a format the platform cannot play; a failed import keeps
// the buffer the base had. CreateInstance raises error 91 when the base has no samples yet.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"
#include "platform/audio/SoundBuffer.h"

namespace kvx {

class BodyClass;
class PCKFileClass;
class SoundInstanceClass;
class OutputDeviceClass_Audio;
struct WaveFormat;

class SoundBaseClass : public Object {
  KVX_OBJECT(SoundBaseClass)

  String Name;
  Ref<SoundBuffer> DXBuffer;  // the samples, after ImportWAVSound
  Single ClipDistance = 0;    // when > 0, the distance beyond which instances are silent

  // Makes DXBuffer from the WAV data that File holds, on the current audio device.
  void ImportWAVSound(const Ref<PCKFileClass>& File);
  // Makes DXBuffer from a sound file of any format libsndfile reads (WAV, AIFF, FLAC, Ogg
  // Vorbis, Opus, MP3...), told by its content: decoded here once into mono 32-bit float
  // samples at the file's own rate, its channels mixed by their mean (an instance is one
  // point at its body). Error 91 as for ImportWAVSound; 321 naming the file and the reason for
  // a file that cannot be decoded, which keeps the buffer the base had.
  void ImportSound(const Ref<PCKFileClass>& File);
  // A new instance following Body, on a duplicate of DXBuffer muted beyond ClipDistance when
  // that is greater than 0. Its SoundBase is left empty, for the game.
  Ref<SoundInstanceClass> CreateInstance(const Ref<BodyClass>& Body);
  // Sounds are not kept in records: Save gives Nothing and Load does nothing; a base is made
  // again by importing its WAV data.
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);

 private:
  static Ref<SoundBuffer> bufferOf(OutputDeviceClass_Audio& device, const WaveFormat& format,
                                   std::span<const Byte> samples);
};

}  // namespace kvx
