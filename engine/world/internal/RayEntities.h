// What a ray asks of the world's entities: the visual-set instance to hide while tracing, and
// which active entity, if any, shows itself in a frame a pick went through.
#pragma once

#include <vector>

#include "core/Object.h"
#include "platform/scene/Frame.h"
#include "visuals/VisualSetInstanceClass.h"

namespace kvx::rayentities {

// The entity's visual-set instance, or Nothing (no entity, or none running).
Ref<VisualSetInstanceClass> VisualOf(const ObjectRef& entity);
// The first active entity, in collection order, whose body's scene frame is one of the frames
// of path, tried from the scene's root down; Nothing when none is.
ObjectRef EntityShownBy(const std::vector<Ref<scene::Frame>>& path);

}  // namespace kvx::rayentities
