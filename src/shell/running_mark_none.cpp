/*
 * Acquires and releases nothing, so the mark's handle stays null throughout.
 */
#include "shell/running_mark.h"

RunningMark::RunningMark() = default;

RunningMark::~RunningMark() = default;
