#pragma once

#include "tools/build_manifest.h"

namespace varrok::build {

// One entry of "animations": the ANI  under the entry's id, with its SPR#, its SHP# of shapes
// (bitmaps of this manifest with registration points) and one SCRP per script written as a
// list of readable operations. The placement is remembered for anim items of "pages".
[[nodiscard]] bool BuildAnimation(Entry& animation, BuildContext& context);

}  // namespace varrok::build
