#pragma once
// Catalogue pictures from the built-in resources "SpawnListPictures/<name>", shared
// by the slot buttons' pictures and the picture of the current choice.
#include <string>
#include <string_view>

namespace hv::ui {
class Image;
}

namespace Halvane {

// The sprite path of the catalogue picture named `name`, or empty when there is no
// such picture. Never logs: a slot without a picture is normal.
std::string catalogueSpritePath(std::string_view name);

// Shows the picture named `name` on `image`; with no such picture the image is
// switched off.
void showPicture(hv::ui::Image& image, std::string_view name);

}  // namespace Halvane
