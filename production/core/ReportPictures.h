#pragma once

#include "PageLayout.h"

#include <functional>

/*
    The pictures of the built report: a stored reference ("%irPath%\a.jpg")
    becomes a file through the caller's path macro expansion; a sketch file
    (extension ".ax" and a digit 2 to 9) shows its exported JPEG, or its
    WMF when there is no JPEG; a missing file shows the broken-link picture.
*/
namespace ReportPictures {

using Expander = std::function<QString(const QString &stored)>;

QString resolvedFile(const QString &stored, const Expander &expand, const QString &brokenLinkFile);
PageLayout::PictureProvider provider(const Expander &expand, const QString &brokenLinkFile);

} // namespace ReportPictures
