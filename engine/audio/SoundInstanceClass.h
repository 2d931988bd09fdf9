// One playing copy of a sound base, placed where its body is: every engine cycle (RunKVX) the
// body's position (world X, Y, Z sent as Y, Z, X) becomes the sound's, so the platform fades
// it with its distance to the listener and mutes it beyond its base's clip distance.
//
// Made by SoundBaseClass.CreateInstance, which subscribes it to the engine's RunKVX; one made
// by name plays nothing and follows nothing. When it ends it releases its buffers and its
// subscription. Once the audio system it was made on has closed, the instance is silent,
// reads SS_STOPPED and follows nothing; Play, Stop and Pitch then raise error 91.
//
// Errors: a cycle that finds Body empty raises error 91 naming the instance and the missing
// Body (to whoever ran the engine cycle); Pitch outside 100..200000 samples per second raises
// error 5 and keeps the old rate (0 sets the recorded rate back).
#pragma once

#include "audio/kvxSoundStatusConstants.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Subscription.h"
#include "physics/BodyClass.h"
#include "platform/audio/SoundBuffer.h"
#include "platform/audio/SoundBuffer3D.h"

namespace kvx {

class SoundBaseClass;

class SoundInstanceClass : public Object {
  KVX_OBJECT(SoundInstanceClass)

  Ref<SoundBaseClass> SoundBase;  // free for the game; CreateInstance does not set it
  Ref<SoundBuffer3D> DXBuffer3D;
  Ref<SoundBuffer> DXBuffer;
  Ref<BodyClass> Body;       // the body the sound follows
  Boolean Looping = kFalse;  // set by Play

  // Plays from the current position, looping or once.
  void Play(Boolean LoopSound);
  // Stops and rewinds: a later Play starts from the beginning. Stopping a stopped sound
  // changes nothing but the position.
  void Stop();
  kvxSoundStatusConstants Status() const;
  // The playback rate in samples per second.
  Long GetPitch() const;
  void LetPitch(Long samplesPerSecond);

  // ---- engine-internal -----------------------------------------------------------------

  // Takes the buffer CreateInstance made and starts following the body every cycle.
  void Attach(Ref<SoundBuffer> buffer);
  // One cycle: the sound moves to its body. What RunKVX calls.
  void FollowBody();

 private:
  SoundBuffer& buffer() const;

  Subscription runKVX_;
};

}  // namespace kvx
