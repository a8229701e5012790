#pragma once

#include <QProcessEnvironment>

namespace testsupport {

// The environment for running one case of this program in a child process:
// this run's, less its share of the cases (the child's case would fall in
// another share and not run) and its report file (the child would write
// over this run's report).
QProcessEnvironment childTestEnvironment();

} // namespace testsupport
