/*
 * Writes the vital data of the saved creature into one text label, every frame. The object is
 * asked from CamMove_v2::Saved() on each update and its components are looked up again, so no
 * creature data is kept between frames and a changed value shows on the next update.
 */
#include "game/hud/infos.h"

#include "engine/core/scene_object.h"
#include "engine/ui/ui.h"
#include "game/camera/cam_move_v2.h"
#include "game/entities/alive_form.h"

namespace Halvane {

HV_REGISTER_COMPONENT(Infos);

void Infos::reflect(hv::ClassBuilder<Infos>& c) {
  c.field("AliveFormInformation", &Infos::AliveFormInformation);
}

std::string Infos::Describe(const hv::SceneObject* selected) {
  if (!selected) return "Select random man";
  std::string name = "-", surname = "-";
  int age = 0, health = 0, armor = 0;
  if (const IPassportData* passport = selected->getComponent<IPassportData>()) {
    name = passport->dName();
    surname = passport->dSurname();
    age = passport->dAges();
  }
  // The getter is tested before its form is read. Without a form health and armour stay 0, just as
  // a missing passport leaves the dashes and age 0.
  if (const AliveFormFieldGetter record(selected->getComponent<IAliveForm>()); record) {
    health = record.form->properties.health;
    armor = record.form->properties.armor;
  }
  return "Name: " + name + "\nSurname: " + surname + "\nAge: " + std::to_string(age) +
         "\nHealth: " + std::to_string(health) + "\nArmor: " + std::to_string(armor) + "  ";
}

void Infos::onCreate() {
  if (!AliveFormInformation) AliveFormInformation = sceneObject().getComponent<hv::ui::Text>();
}

void Infos::update() {
  if (hv::ui::Text* label = AliveFormInformation.get()) label->text = Describe(CamMove_v2::Saved());
}

}  // namespace Halvane
