// Small real files for the demo documents: a PNG logo and one-page PDFs.
#pragma once

#include <string>
#include <vector>

namespace velnix::dev::seed {

std::string demo_logo_png();
/// A one-page PDF showing the lines (ASCII) under the title.
std::string demo_pdf(const std::string& title, const std::vector<std::string>& lines);

}  // namespace velnix::dev::seed
