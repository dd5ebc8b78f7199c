#pragma once
// The offset read-out under the catalogue grid.
#include "engine/core/component.h"

namespace hv::ui {
class Text;
}

namespace Halvane {

// "Offset : N" under the grid.
class ListNumb_UI : public hv::Component {
  HV_CLASS(ListNumb_UI, hv::Component)
 public:
  hv::ui::Text* _text() const;
  void update() override;
};

}  // namespace Halvane
