#include "game/people/man_names.h"

#include "engine/core/random.h"

namespace Halvane {

// Common given names and surnames from around the world, so that a room of test
// subjects reads like a real, mixed staff roster.
const std::array<const char*, 37> ManNames::names = {
    "James", "Robert",  "John",    "Michael", "David", "William", "Richard", "Thomas", "Daniel", "Paul",
    "Mark",  "George",  "Steven",  "Andrew",  "Ivan",  "Dmitri",  "Sergei",  "Alexei", "Pavel",  "Hans",
    "Lukas", "Pierre",  "Antoine", "Marco",   "Luca",  "Carlos",  "Diego",   "Miguel", "Jan",    "Piotr",
    "Kenji", "Hiroshi", "Wei",     "Omar",    "Ahmed", "Raj",     "Kwame"};

const std::array<const char*, 32> ManNames::surnames = {
    "Smith",    "Johnson", "Williams", "Brown",  "Jones",   "Miller",   "Davis",  "Wilson",
    "Taylor",   "Clark",   "Ivanov",   "Petrov", "Smirnov", "Volkov",   "Muller", "Schmidt",
    "Fischer",  "Dubois",  "Moreau",   "Rossi",  "Bianchi", "Garcia",   "Lopez",  "Martinez",
    "Kowalski", "Novak",   "Tanaka",   "Sato",   "Chen",    "Nakamura", "Hassan", "Patel"};

std::string ManNames::TakeName() {
  return names[static_cast<size_t>(hv::Random::range(0, static_cast<int>(names.size())))];
}

std::string ManNames::TakeSurname() {
  return surnames[static_cast<size_t>(hv::Random::range(0, static_cast<int>(surnames.size())))];
}

}  // namespace Halvane
