#pragma once
// The framed card of rate rows.

#include "core/palette.h"

class RateBoardApp;
class FrameContext;

void show_rate_card(RateBoardApp& app, const Palette& palette, FrameContext& ctx);
