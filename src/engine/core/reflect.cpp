/*
 * Loads JSON values into C++ fields through type descriptors. A descriptor made here carries a
 * read function that checks the value under a JsonCursor, writes it to an untyped address and
 * returns false when it refuses it. readFields() finds the field for each key, and readSequence()
 * and readRecord() recurse through their element and field types. Problems are counted and logged
 * through the LoadContext rather than thrown, so one bad value does not stop its neighbours from
 * loading. Object and component references are only queued while reading, and the remap functions
 * walk the same descriptors to replace the ids held in a value.
 */
#include "engine/core/reflect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/base/log.h"
#include "engine/base/strings.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"

namespace hv {

using json = nlohmann::json;

// JsonCursor keeps its node as an untyped pointer; this cast is the one place that gives it back
// its type. The as...() calls below expect the matching is...() test to have passed, since the
// JSON library throws on a wrong type.
static const json& J(const void* p) { return *static_cast<const json*>(p); }

bool JsonCursor::isNull() const { return J(node_).is_null(); }
bool JsonCursor::isBool() const { return J(node_).is_boolean(); }
// True for unsigned numbers as well, which is why readInt() asks isUnsigned() separately.
bool JsonCursor::isInteger() const { return J(node_).is_number_integer(); }
bool JsonCursor::isUnsigned() const { return J(node_).is_number_unsigned(); }
bool JsonCursor::isNumber() const { return J(node_).is_number(); }
bool JsonCursor::isString() const { return J(node_).is_string(); }
bool JsonCursor::isArray() const { return J(node_).is_array(); }
bool JsonCursor::isObject() const { return J(node_).is_object(); }
bool JsonCursor::asBool() const { return J(node_).get<bool>(); }
int64_t JsonCursor::asInteger() const { return J(node_).get<int64_t>(); }
uint64_t JsonCursor::asUnsigned() const { return J(node_).get<uint64_t>(); }
double JsonCursor::asNumber() const { return J(node_).get<double>(); }
// Refers to the string inside the document, so it is good only while the document lives.
const std::string& JsonCursor::asString() const { return J(node_).get_ref<const std::string&>(); }
size_t JsonCursor::size() const { return J(node_).size(); }
// The index is not checked; callers stay below size().
JsonCursor JsonCursor::at(size_t i) const { return JsonCursor(&J(node_)[i]); }
bool JsonCursor::has(std::string_view key) const { return J(node_).is_object() && J(node_).contains(key); }
// The key must be present: test has() first or take the key from keys(), because the result of
// find() is used without a check.
JsonCursor JsonCursor::member(std::string_view key) const { return JsonCursor(&J(node_).find(key).value()); }
// Keys come out in alphabetical order, not file order, as the library's default object is a sorted
// map. Anything but an object gives an empty list.
std::vector<std::string> JsonCursor::keys() const {
  std::vector<std::string> out;
  if (J(node_).is_object())
    for (auto it = J(node_).begin(); it != J(node_).end(); ++it) out.push_back(it.key());
  return out;
}
const char* JsonCursor::typeName() const { return J(node_).type_name(); }

// Path parts "items" and "2" give "/items/2"; an empty path, the document's root, gives "/".
std::string LoadContext::jsonPath() const {
  std::string p;
  for (auto& s : path_) p += "/" + s;
  return p.empty() ? "/" : p;
}

// Reporting does not stop the load: the reader that calls this still has to return false itself.
void LoadContext::error(std::string_view message) {
  ++errors_;
  Log::error(file_ + ": " + jsonPath() + ": " + std::string(message));
}

TemplateRef::TemplateRef(SceneObject* object) : object_(object) {}

// A live object wins. Otherwise a reference with a path loads its template on first use and keeps
// the result in object_, so later calls skip the library; if that object is destroyed, the handle
// reads empty and the next call loads again. Without a path or a current world the result is null.
SceneObject* TemplateRef::get() const {
  if (SceneObject* o = object_.get()) return o;
  if (path_.empty()) return nullptr;
  World* w = World::currentOrNull();
  if (!w) return nullptr;
  SceneObject* t = w->templates().loadInPlay(path_);
  object_ = Ref<SceneObject>(t);
  return t;
}

namespace detail {
namespace {

// Returns false so that a reader can report and fail in one statement.
bool wrongType(LoadContext& ctx, const char* expected, const JsonCursor& v) {
  ctx.error(std::string("expected ") + expected + ", got " + v.typeName());
  return false;
}

bool readBool(const TypeDesc&, void* dst, const JsonCursor& v, LoadContext& ctx) {
  if (!v.isBool()) return wrongType(ctx, "a boolean", v);
  *static_cast<bool*>(dst) = v.asBool();
  return true;
}

template <typename T>
void storeInt(void* dst, int64_t v) {
  *static_cast<T*>(dst) = static_cast<T>(v);
}

// Range checks are made in int64_t before the value is narrowed, so a refused number leaves the
// field untouched. A signed 8-bit field takes -128 to 127 and an unsigned one 0 to 255.
bool readInt(const TypeDesc& t, void* dst, const JsonCursor& v, LoadContext& ctx) {
  if (!v.isInteger()) return wrongType(ctx, "an integer", v);
  int64_t lo, hi;
  if (t.isSigned) {
    lo = -(int64_t(1) << (t.bits - 1));
    // Shifting by 63 and subtracting 1 would overflow at 64 bits, so the limit is named directly.
    hi = t.bits == 64 ? std::numeric_limits<int64_t>::max() : (int64_t(1) << (t.bits - 1)) - 1;
  } else {
    lo = 0;
    // The value travels as int64_t, so unsigned 64-bit fields also stop at 9223372036854775807.
    hi = t.bits >= 63 ? std::numeric_limits<int64_t>::max() : (int64_t(1) << t.bits) - 1;
  }
  int64_t value;
  // Has to come before asInteger(): 18446744073709551615 would convert to -1 and then pass the
  // range check of a signed field.
  if (v.isUnsigned() && v.asUnsigned() > uint64_t(std::numeric_limits<int64_t>::max())) {
    ctx.error("integer out of range");
    return false;
  }
  value = v.asInteger();
  if (value < lo || value > hi) {
    ctx.error("integer " + std::to_string(value) + " out of range for " + t.name);
    return false;
  }
  // dst is untyped, so the width and sign in the descriptor must be those of the real field; they
  // decide how many bytes are written.
  switch (t.bits) {
    case 8: t.isSigned ? storeInt<int8_t>(dst, value) : storeInt<uint8_t>(dst, value); break;
    case 16: t.isSigned ? storeInt<int16_t>(dst, value) : storeInt<uint16_t>(dst, value); break;
    case 32: t.isSigned ? storeInt<int32_t>(dst, value) : storeInt<uint32_t>(dst, value); break;
    default: t.isSigned ? storeInt<int64_t>(dst, value) : storeInt<uint64_t>(dst, value); break;
  }
  return true;
}

// A JSON number too large for a float becomes infinity when converted, so the
// check comes after the conversion.
bool finiteFloat(const JsonCursor& v, float& out) {
  out = static_cast<float>(v.asNumber());
  return std::isfinite(out);
}

bool notFinite(LoadContext& ctx, const JsonCursor& v) {
  ctx.error("number out of range for a float: " + J(v.raw()).dump());
  return false;
}

bool readFloat(const TypeDesc&, void* dst, const JsonCursor& v, LoadContext& ctx) {
  if (!v.isNumber()) return wrongType(ctx, "a number", v);
  float f;
  if (!finiteFloat(v, f)) return notFinite(ctx, v);
  *static_cast<float*>(dst) = f;
  return true;
}

bool readDouble(const TypeDesc&, void* dst, const JsonCursor& v, LoadContext& ctx) {
  if (!v.isNumber()) return wrongType(ctx, "a number", v);
  double d = v.asNumber();
  if (!std::isfinite(d)) {
    ctx.error("number out of range: " + J(v.raw()).dump());
    return false;
  }
  *static_cast<double*>(dst) = d;
  return true;
}

bool readString(const TypeDesc&, void* dst, const JsonCursor& v, LoadContext& ctx) {
  if (!v.isString()) return wrongType(ctx, "a string", v);
  *static_cast<std::string*>(dst) = v.asString();
  return true;
}

// Reads exactly n numbers, where n is at most 4, the size of the local buffer. The output is
// written only after every element has passed, so a failure leaves it as it was.
bool readNumbers(const JsonCursor& v, float* out, size_t n, LoadContext& ctx, const char* what) {
  if (!v.isArray() || v.size() != n) {
    ctx.error(std::string("expected ") + what + " as an array of " + std::to_string(n) + " numbers");
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    JsonCursor e = v.at(i);
    if (!e.isNumber()) {
      ctx.error(std::string("expected ") + what + " as an array of " + std::to_string(n) + " numbers");
      return false;
    }
  }
  float f[4];
  for (size_t i = 0; i < n; ++i)
    if (!finiteFloat(v.at(i), f[i])) return notFinite(ctx, v.at(i));
  std::copy(f, f + n, out);
  return true;
}

bool readVec2(const TypeDesc&, void* dst, const JsonCursor& v, LoadContext& ctx) {
  float f[2];
  if (!readNumbers(v, f, 2, ctx, "a 2D vector")) return false;
  *static_cast<Vec2*>(dst) = {f[0], f[1]};
  return true;
}

bool readVec3(const TypeDesc&, void* dst, const JsonCursor& v, LoadContext& ctx) {
  float f[3];
  if (!readNumbers(v, f, 3, ctx, "a 3D vector")) return false;
  *static_cast<Vec3*>(dst) = {f[0], f[1], f[2]};
  return true;
}

bool readVec4(const TypeDesc&, void* dst, const JsonCursor& v, LoadContext& ctx) {
  float f[4];
  if (!readNumbers(v, f, 4, ctx, "a 4D vector")) return false;
  *static_cast<Vec4*>(dst) = {f[0], f[1], f[2], f[3]};
  return true;
}

}  // namespace

// A rotation is Euler degrees [x, y, z], or {"quat": [x, y, z, w]}.
bool readRotation(const JsonCursor& v, Quat& out, LoadContext& ctx) {
  // An object without "quat" falls through to the Euler case, which reports that it expected an
  // array.
  if (v.isObject() && v.has("quat")) {
    float f[4];
    LoadPathScope s(ctx, "quat");
    if (!readNumbers(v.member("quat"), f, 4, ctx, "a quaternion")) return false;
    // The file order is x, y, z, w, but the constructor takes w first.
    Quat q(f[3], f[0], f[1], f[2]);
    float len = glm::length(q);
    // Written as a negated comparison so that a NaN length fails too. The second test catches
    // components so large that their squares overflow a float.
    if (!(len > 1e-6f) || !std::isfinite(len)) {
      ctx.error("quaternion of zero length");
      return false;
    }
    // Any usable length is accepted and scaled to 1: [0, 0, 0, 2] loads as [0, 0, 0, 1].
    out = q / len;
    return true;
  }
  float e[3];
  if (!readNumbers(v, e, 3, ctx, "Euler angles")) return false;
  out = math::euler(e[0], e[1], e[2]);
  return true;
}

namespace {
bool readQuat(const TypeDesc&, void* dst, const JsonCursor& v, LoadContext& ctx) {
  return readRotation(v, *static_cast<Quat*>(dst), ctx);
}

// A colour is [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
bool readColor(const TypeDesc&, void* dst, const JsonCursor& v, LoadContext& ctx) {
  Color& c = *static_cast<Color*>(dst);
  if (v.isString()) {
    const std::string& s = v.asString();
    // One '#' plus six or eight digits; other lengths get the message that lists the accepted
    // forms.
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      if (!math::parseHexColor(s, c)) return wrongType(ctx, "a colour", v);
      return true;
    }
    ctx.error("expected a colour as \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b(, a)]");
    return false;
  }
  if (v.isArray() && (v.size() == 3 || v.size() == 4)) {
    // Alpha starts at 1, so [1, 0, 0] becomes opaque red.
    float f[4] = {1, 1, 1, 1};
    if (!readNumbers(v, f, v.size(), ctx, "a colour")) return false;
    c = {f[0], f[1], f[2], f[3]};
    return true;
  }
  ctx.error("expected a colour as \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b(, a)]");
  return false;
}

// Does not look the object up: the handle is emptied, and its address goes to the context with the
// path, so it still reads empty when this returns. The address must stay valid until the context
// fills it in.
bool readObjectRef(const TypeDesc& t, void* dst, const JsonCursor& v, LoadContext& ctx) {
  auto& ref = *static_cast<Ref<SceneObject>*>(dst);
  ref.reset();
  if (v.isNull()) return true;
  if (!v.isString()) return wrongType(ctx, "an object path", v);
  ctx.deferRef(const_cast<ObjectId*>(reinterpret_cast<const ObjectId*>(&ref)), v.asString(), &t);
  return true;
}

// Stores the path without loading the template; TemplateRef::get() does that on first use. Null
// clears the reference, and so does an unknown path, which also fails. A value of the wrong type
// leaves the old reference in place.
bool readTemplateRef(const TypeDesc&, void* dst, const JsonCursor& v, LoadContext& ctx) {
  auto& ref = *static_cast<TemplateRef*>(dst);
  if (v.isNull()) {
    ref = TemplateRef();
    return true;
  }
  if (!v.isString()) return wrongType(ctx, "a template path", v);
  const std::string& path = v.asString();
  World* w = World::currentOrNull();
  // With no current world there is no library to ask, so the path is accepted unchecked.
  if (w && !w->templates().exists(path)) {
    ctx.error("no template \"" + path + "\"");
    ref = TemplateRef();
    return false;
  }
  ref = TemplateRef(path);
  ctx.noteTemplate(path);
  return true;
}

struct ResourceDesc : TypeDesc {};

bool readResourceRef(const TypeDesc& t, void* dst, const JsonCursor& v, LoadContext& ctx) {
  // Every ResourceRef<K> is laid out as one std::string.
  auto& path = *static_cast<std::string*>(dst);
  if (v.isNull()) {
    path.clear();
    return true;
  }
  if (!v.isString()) return wrongType(ctx, "a resource path", v);
  std::string p = v.asString();
  // Names starting with "builtin:" skip the lookup; others must exist as a resource with one of
  // this type's extensions.
  if (!startsWith(p, "builtin:") && !TemplateLibrary::resourceExists(p, t.extensions)) {
    ctx.error("no " + t.name + " resource \"" + p + "\"");
    path.clear();
    return false;
  }
  path = std::move(p);
  return true;
}

TypeDesc* make(TypeKind k, std::string name,
               bool (*read)(const TypeDesc&, void*, const JsonCursor&, LoadContext&)) {
  TypeDesc* t = newType(k, name);
  t->read = read;
  return t;
}

}  // namespace

// Nothing here frees a descriptor. The accessors below build theirs once and hand out references
// that stay good until the program ends.
TypeDesc* newType(TypeKind kind, std::string name) {
  auto* t = new TypeDesc();
  t->kind = kind;
  t->name = std::move(name);
  return t;
}

const TypeDesc& boolType() {
  static TypeDesc* t = make(TypeKind::Bool, "bool", &readBool);
  return *t;
}
// One descriptor per sign and width, built on first request: intType(16, true) fills table[1][1]
// and is named "int16". Widths other than 8, 16 and 32 share the last column, meant for 64.
const TypeDesc& intType(int bits, bool isSigned) {
  static TypeDesc* table[2][4] = {};
  int b = bits == 8 ? 0 : bits == 16 ? 1 : bits == 32 ? 2 : 3;
  TypeDesc*& t = table[isSigned ? 1 : 0][b];
  if (!t) {
    t = make(TypeKind::Int, (isSigned ? "int" : "uint") + std::to_string(bits), &readInt);
    t->bits = bits;
    t->isSigned = isSigned;
  }
  return *t;
}
const TypeDesc& floatType() {
  static TypeDesc* t = make(TypeKind::Float, "float", &readFloat);
  return *t;
}
const TypeDesc& doubleType() {
  static TypeDesc* t = make(TypeKind::Double, "double", &readDouble);
  return *t;
}
const TypeDesc& stringType() {
  static TypeDesc* t = make(TypeKind::String, "string", &readString);
  return *t;
}
const TypeDesc& vec2Type() {
  static TypeDesc* t = make(TypeKind::Vec2, "vector2", &readVec2);
  return *t;
}
const TypeDesc& vec3Type() {
  static TypeDesc* t = make(TypeKind::Vec3, "vector3", &readVec3);
  return *t;
}
const TypeDesc& vec4Type() {
  static TypeDesc* t = make(TypeKind::Vec4, "vector4", &readVec4);
  return *t;
}
const TypeDesc& quatType() {
  static TypeDesc* t = make(TypeKind::Quat, "rotation", &readQuat);
  return *t;
}
const TypeDesc& colorType() {
  static TypeDesc* t = make(TypeKind::Color, "colour", &readColor);
  return *t;
}
const TypeDesc& objectRefType() {
  static TypeDesc* t = [] {
    TypeDesc* d = make(TypeKind::ObjectRef, "objectRef", &readObjectRef);
    // Tells recordHoldsRefs() and remapRecord() that values of this type need a visit; remap alone
    // is not enough, as the flag is tested first.
    d->holdsRefs = true;
    d->remap = &remapRef;
    return d;
  }();
  return *t;
}
const TypeDesc& templateRefType() {
  static TypeDesc* t = [] {
    TypeDesc* d = make(TypeKind::TemplateRef, "templateRef", &readTemplateRef);
    d->holdsRefs = true;  // a live object given from code is remapped like any reference
    d->remap = [](const TypeDesc&, void* v, const RemapFn& fn) {
      // A template named by path stays that template; only a live object is remapped.
      auto* t = static_cast<TemplateRef*>(v);
      auto& r = t->objectRef();
      if (t->path().empty() && r.id().valid()) r = Ref<SceneObject>::fromId(fn(r.id()));
    };
    return d;
  }();
  return *t;
}

// Descriptors are shared by kind name. The first call for a kind fixes its extension list, and the
// ext of later calls is ignored.
const TypeDesc& resourceRefType(const char* kind, std::span<const char* const> ext) {
  static std::vector<TypeDesc*> kinds;
  for (TypeDesc* t : kinds)
    if (t->name == kind) return *t;
  TypeDesc* t = make(TypeKind::ResourceRef, kind, &readResourceRef);
  for (const char* e : ext) t->extensions.emplace_back(e);
  kinds.push_back(t);
  return *t;
}

// Accepts a name, matched exactly, or a number that is one of the listed values. The error for an
// unknown name lists the choices, and on failure the field keeps its value.
bool readEnum(const TypeDesc& t, void* dst, const JsonCursor& v, LoadContext& ctx) {
  if (v.isString()) {
    for (auto& [name, value] : t.enumValues)
      if (name == v.asString()) {
        t.setEnum(dst, value);
        return true;
      }
    std::string names;
    for (auto& [name, value] : t.enumValues) names += (names.empty() ? "" : ", ") + name;
    ctx.error("unknown value \"" + v.asString() + "\" (one of: " + names + ")");
    return false;
  }
  if (v.isInteger()) {
    for (auto& [name, value] : t.enumValues)
      if (value == v.asInteger()) {
        t.setEnum(dst, value);
        return true;
      }
    ctx.error("no enum value " + std::to_string(v.asInteger()));
    return false;
  }
  return wrongType(ctx, "an enum name", v);
}

// Fills a fixed array or a resizable container element by element. A fixed array given fewer
// elements than it holds keeps its old values past the end of the input.
bool readSequence(const TypeDesc& t, void* dst, const JsonCursor& v, LoadContext& ctx) {
  if (!v.isArray()) return wrongType(ctx, "an array", v);
  size_t n = v.size();
  if (t.kind == TypeKind::Array) {
    if (n > t.fixedCount) {
      ctx.error("array of " + std::to_string(n) + " elements; at most " + std::to_string(t.fixedCount));
      // Extra elements are reported but the leading ones still load: five values for an array of
      // three fill places 0 to 2.
      n = t.fixedCount;
    }
  } else {
    // Checked before resizing, so an oversized list allocates nothing and leaves the container
    // alone.
    if (n > 1'000'000) {
      ctx.error("array too long");
      return false;
    }
    // Sized once, before any element is read: reference elements hand their own addresses to
    // deferRef(), and growing the container between reads could move them.
    t.resize(dst, n);
  }
  bool ok = true;
  for (size_t i = 0; i < n; ++i) {
    LoadPathScope s(ctx, std::to_string(i));
    // read() stands to the left of && so that later elements still load after one has failed.
    ok = t.element->read(*t.element, t.at(dst, i), v.at(i), ctx) && ok;
  }
  return ok;
}

// Walks the keys in the JSON, not the field list, so a field the file does not mention keeps the
// value it had. An unknown key is an error only when reportUnknown is set; otherwise it is passed
// over. The result is false if any key failed, though the others have been loaded.
bool readFields(const std::vector<FieldInfo>& fields, void* owner, const JsonCursor& v, LoadContext& ctx,
                bool reportUnknown, const char* ownerName) {
  bool ok = true;
  for (const std::string& key : v.keys()) {
    const FieldInfo* f = nullptr;
    // The search runs to the end, so if two fields share a name the later one in the list is used.
    for (auto& fi : fields)
      if (fi.name == key) f = &fi;
    if (!f) {
      if (reportUnknown) {
        LoadPathScope s(ctx, key);
        ctx.error(std::string("unknown field of ") + ownerName);
        ok = false;
      }
      continue;
    }
    LoadPathScope s(ctx, key);
    const bool read = f->type->read(*f->type, f->addr(owner), v.member(key), ctx);
    // Runs right after its own field and only if that read succeeded. Fields whose keys sort later
    // have not been read yet, so the hook must not count on them.
    if (read && f->afterRead) f->afterRead(owner);
    ok = read && ok;
  }
  return ok;
}

bool readRecord(const TypeDesc& t, void* dst, const JsonCursor& v, LoadContext& ctx) {
  if (!v.isObject()) return wrongType(ctx, "an object", v);
  return readFields(t.fields, dst, v, ctx, true, "the record");
}

// Works like readObjectRef(). Since a Ref holds just an ObjectId, the field can be handled as
// Ref<Component> here; the descriptor goes along with the deferred path.
bool readComponentRef(const TypeDesc& t, void* dst, const JsonCursor& v, LoadContext& ctx) {
  auto& ref = *static_cast<Ref<Component>*>(dst);
  ref.reset();
  if (v.isNull()) return true;
  if (!v.isString()) return wrongType(ctx, "an object path", v);
  ctx.deferRef(reinterpret_cast<ObjectId*>(&ref), v.asString(), &t);
  return true;
}

// Empty references are skipped, so fn is called only with ids whose generation is not 0. Such an
// id may still belong to a destroyed object.
void remapRef(const TypeDesc&, void* v, const RemapFn& fn) {
  auto* id = reinterpret_cast<ObjectId*>(v);  // Ref<T> holds exactly one ObjectId
  if (id->valid()) *id = fn(*id);
}

// Calls the element's remap without testing it, so this may be set only on sequences whose element
// type has one.
void remapSequence(const TypeDesc& t, void* v, const RemapFn& fn) {
  size_t n = t.size(v);
  for (size_t i = 0; i < n; ++i) t.element->remap(*t.element, t.at(v, i), fn);
}

// Fields without references are skipped, and nested records and sequences are reached through
// their own remap.
void remapRecord(const TypeDesc& t, void* v, const RemapFn& fn) {
  for (auto& f : t.fields)
    if (f.type->holdsRefs && f.type->remap) f.type->remap(*f.type, f.addr(v), fn);
}

// Looks one level deep: a nested record counts only if its own descriptor already has holdsRefs
// set, so inner types must be completed before outer ones.
bool recordHoldsRefs(const std::vector<FieldInfo>& fields) {
  for (auto& f : fields)
    if (f.type->holdsRefs) return true;
  return false;
}

}  // namespace detail
}  // namespace hv
