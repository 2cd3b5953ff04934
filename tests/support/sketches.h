// The sample decks' pictures: small line drawings, dark lines on white, as
// Cardfile's users drew them in Paintbrush.
#pragma once

#include "deckwriter.h"

namespace fixture::sketches {

const Drawing& bedPlan();   // 64 x 32
const Drawing& kitchen();   // 64 x 32
const Drawing& millWalk();  // 64 x 32
const Drawing& birdBox();   // 40 x 40
const Drawing& shed();      // 48 x 32
const Drawing& hideWalk();  // 64 x 32
const Drawing& oldTown();   // 64 x 32

}  // namespace fixture::sketches
