#pragma once

#include "core/launch_plan.h"

// What the start of the IDE needs on each system (launch_plan_posix.cpp,
// launch_plan_windows.cpp).
namespace ide::platform {

// Given the program the IDE path names (`resolved`, an existing executable file), fills in the
// plan when the program is started otherwise than as itself with the file, or refuses it. The
// plan is left without a program when the IDE starts as it is.
document::FailureKind completePlan(LaunchPlan& plan, const QString& resolved,
                                   const QString& idePath, const QString& file,
                                   const ProgramFinder& find, const QByteArray& fileCodePage);

} // namespace ide::platform
