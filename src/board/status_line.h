#pragma once
// The status text below the card, with the refresh control at its right end.

#include "core/palette.h"

class RateBoardApp;
class FrameContext;

void show_status_line(RateBoardApp& app, Rgb error_color, Rgb muted_color, FrameContext& ctx);
