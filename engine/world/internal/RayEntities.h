// What a ray asks of the world's entities: the visual-set instance to hide while tracing, and
// which active entity, if any, shows itself in a frame a pick went through. The active
// entities are those of the current environment, which the run time installs a lookup for.
#pragma once

#include <vector>

#include "containers/ObjectGroupClass.h"
#include "platform/scene/Frame.h"
#include "visuals/VisualSetInstanceClass.h"
#include "world/EntityInstanceClass.h"

namespace kvx::rayentities {

// The current world's active entity instances, or null when there is no world.
using Lookup = const ObjectGroupClass* (*)();
void Install(Lookup lookup) noexcept;

// The entity's visual-set instance, or Nothing (no entity, or none running).
Ref<VisualSetInstanceClass> VisualOf(const Ref<EntityInstanceClass>& entity);
// The first active entity, in collection order, whose body's scene frame is one of the frames
// of path, tried from the scene's root down; Nothing when none is.
Ref<EntityInstanceClass> EntityShownBy(const std::vector<Ref<scene::Frame>>& path);

}  // namespace kvx::rayentities
