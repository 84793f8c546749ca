#pragma once
// ImGui's frame start, with each key press seen together with the modifiers
// held when it went down. ImGui takes the queued input in order and spreads
// it over frames only where one key or button changes twice; a modifier that
// changes after another key's press, both queued before the same frame,
// would then count for that press too. Ctrl down, C down and Ctrl up taken
// together read as a plain C, and the copy is lost; C down then Ctrl down
// would read as Ctrl+C. Slow frames queue such bursts.

// ImGui::NewFrame, with the queued input from the first modifier change that
// follows a key press held back for the next frames, in its order.
void new_frame_keeping_chords();
