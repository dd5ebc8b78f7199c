#pragma once
// Field registration. Each component class (and each plain record it holds)
// lists its fields once, by the names the game design uses. That one list serves
// loading from JSON, copying a tree with its references remapped, and tools.
// No JSON library header is included here: values are read through JsonCursor.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace hv {

class Component;
class SceneObject;
struct TypeDesc;

// A read-only view of one JSON value.
class JsonCursor {
 public:
  explicit JsonCursor(const void* node) : node_(node) {}
  bool isNull() const;
  bool isBool() const;
  bool isInteger() const;
  bool isNumber() const;
  bool isString() const;
  bool isArray() const;
  bool isObject() const;
  bool asBool() const;
  int64_t asInteger() const;
  uint64_t asUnsigned() const;
  bool isUnsigned() const;
  double asNumber() const;
  const std::string& asString() const;
  size_t size() const;
  JsonCursor at(size_t i) const;
  bool has(std::string_view key) const;
  JsonCursor member(std::string_view key) const;
  std::vector<std::string> keys() const;
  const char* typeName() const;
  const void* raw() const { return node_; }

 private:
  const void* node_;
};

// Where load errors go ("file: /json/path: message") and the references that are
// resolved once the whole object tree exists.
class LoadContext {
 public:
  explicit LoadContext(std::string file) : file_(std::move(file)) {}
  const std::string& file() const { return file_; }
  void push(std::string segment) { path_.push_back(std::move(segment)); }
  void pop() { path_.pop_back(); }
  std::string jsonPath() const;
  void error(std::string_view message);
  int errorCount() const { return errors_; }

  struct PendingRef {
    ObjectId* slot;
    std::string path;
    const TypeDesc* type;
    std::string jsonPath;
    SceneObject* scope;  // paths start at this object; null: at a scene's root objects
  };
  void deferRef(ObjectId* slot, std::string path, const TypeDesc* type) {
    pending_.push_back({slot, std::move(path), type, jsonPath(), scope_});
  }
  SceneObject* scope() const { return scope_; }
  void setScope(SceneObject* scope) { scope_ = scope; }
  std::vector<PendingRef>& pendingRefs() { return pending_; }

  // The templates whose trees are being built from this file, outermost first:
  // an instance of one of them inside its own tree would be built without end.
  std::vector<std::string>& templatesInBuild() { return inBuild_; }

  // The templates the TemplateRef fields read so far name, each once, first read
  // first: the loader loads them before anything built here runs.
  void noteTemplate(const std::string& path) {
    if (std::find(templates_.begin(), templates_.end(), path) == templates_.end()) templates_.push_back(path);
  }
  std::vector<std::string> takeTemplates() { return std::exchange(templates_, {}); }

 private:
  std::string file_;
  std::vector<std::string> path_;
  std::vector<PendingRef> pending_;
  std::vector<std::string> inBuild_;
  std::vector<std::string> templates_;
  SceneObject* scope_ = nullptr;
  int errors_ = 0;
};

struct LoadPathScope {
  LoadPathScope(LoadContext& c, std::string seg) : ctx(c) { ctx.push(std::move(seg)); }
  ~LoadPathScope() { ctx.pop(); }
  LoadContext& ctx;
};

// Maps an object id of the original tree to the copy's id (identity when outside).
using RemapFn = std::function<ObjectId(ObjectId)>;

enum class TypeKind : uint8_t {
  Bool,
  Int,
  Float,
  Double,
  String,
  Vec2,
  Vec3,
  Vec4,
  Quat,
  Color,
  Enum,
  Vector,
  Array,
  Record,
  ObjectRef,
  ComponentRef,
  TemplateRef,
  ResourceRef
};

struct FieldInfo {
  std::string name;
  const TypeDesc* type = nullptr;
  // Address of the field given the owner (a Component* for component fields, the
  // record itself for record fields).
  std::function<void*(void*)> addr;
  std::function<void(void* dst, const void* src)> copy;
  // Runs on the owner after each good read of the field from a file (may be empty).
  std::function<void(void* owner)> afterRead;
};

struct TypeDesc {
  TypeKind kind;
  std::string name;
  int bits = 0;
  bool isSigned = true;
  bool holdsRefs = false;
  bool (*read)(const TypeDesc&, void* dst, const JsonCursor&, LoadContext&) = nullptr;
  void (*remap)(const TypeDesc&, void* value, const RemapFn&) = nullptr;
  // Vector and Array.
  const TypeDesc* element = nullptr;
  size_t fixedCount = 0;
  size_t (*size)(const void*) = nullptr;
  void (*resize)(void*, size_t) = nullptr;
  void* (*at)(void*, size_t) = nullptr;
  // Record.
  std::vector<FieldInfo> fields;
  // Enum.
  std::vector<std::pair<std::string, int64_t>> enumValues;
  void (*setEnum)(void*, int64_t) = nullptr;
  // ComponentRef.
  bool (*accepts)(Component*) = nullptr;
  // ResourceRef.
  std::vector<std::string> extensions;
};

// Reference to a template by resource path ("People/D-class"), or to a live
// object given from code (a creature that copies itself).
class TemplateRef {
 public:
  TemplateRef() = default;
  TemplateRef(std::string path) : path_(std::move(path)) {}
  TemplateRef(SceneObject* object);
  const std::string& path() const { return path_; }
  // The template's root, or the object given; may be empty. Templates named in
  // scenes and templates are loaded with them; one that is not yet loaded is read
  // now, with one error line for its path (reading it is a hitch in play).
  SceneObject* get() const;
  explicit operator bool() const { return get() != nullptr; }
  bool isSet() const { return !path_.empty() || object_.id().valid(); }
  Ref<SceneObject>& objectRef() { return object_; }

 private:
  std::string path_;
  mutable Ref<SceneObject> object_;
};

// Reference to a resource file by resource path. The loading of each kind belongs
// to its module (render, audio); the core only checks that the file is there.
// Paths starting with "builtin:" name resources made in code.
template <typename Kind>
struct ResourceRef {
  using Kind_ = Kind;
  std::string path;
  bool isSet() const { return !path.empty(); }
  bool operator==(const ResourceRef&) const = default;
};

struct TextureKind {
  static constexpr const char* name = "texture";
  static constexpr const char* ext[] = {".png", ".jpg", ".jpeg"};
};
struct SpriteKind {
  static constexpr const char* name = "sprite";
  static constexpr const char* ext[] = {".png", ".jpg", ".jpeg"};
};
struct SoundKind {
  static constexpr const char* name = "sound";
  static constexpr const char* ext[] = {".wav", ".ogg", ".sound.json"};
};
struct MaterialKind {
  static constexpr const char* name = "material";
  static constexpr const char* ext[] = {".material.json"};
};
struct MeshKind {
  static constexpr const char* name = "mesh";
  static constexpr const char* ext[] = {".mesh.json", ".obj"};
};
struct TextKind {
  static constexpr const char* name = "text";
  static constexpr const char* ext[] = {".txt", ".csv", ".json", ".bytes"};
};
struct FontKind {
  static constexpr const char* name = "font";
  static constexpr const char* ext[] = {".ttf", ".otf"};
};

using TextureRef = ResourceRef<TextureKind>;
using SpriteRef = ResourceRef<SpriteKind>;
using SoundRef = ResourceRef<SoundKind>;
using MaterialRef = ResourceRef<MaterialKind>;
using MeshRef = ResourceRef<MeshKind>;
using TextRef = ResourceRef<TextKind>;
using FontRef = ResourceRef<FontKind>;

// Enum names: specialise EnumNames<E> with HV_ENUM_NAMES (at global scope).
template <typename E>
struct EnumNames;

#define HV_ENUM_NAMES(E, ...)                                     \
  template <>                                                     \
  struct hv::EnumNames<E> {                                       \
    static std::span<const std::pair<const char*, E>> values() {  \
      static const std::pair<const char*, E> v[] = {__VA_ARGS__}; \
      return v;                                                   \
    }                                                             \
  };

template <typename T>
const TypeDesc& typeOf();

namespace detail {
const TypeDesc& boolType();
const TypeDesc& intType(int bits, bool isSigned);
const TypeDesc& floatType();
const TypeDesc& doubleType();
const TypeDesc& stringType();
const TypeDesc& vec2Type();
const TypeDesc& vec3Type();
const TypeDesc& vec4Type();
const TypeDesc& quatType();
const TypeDesc& colorType();
const TypeDesc& objectRefType();
const TypeDesc& templateRefType();
TypeDesc* newType(TypeKind kind, std::string name);  // lives for the whole run
const TypeDesc& resourceRefType(const char* kind, std::span<const char* const> ext);
bool readEnum(const TypeDesc&, void*, const JsonCursor&, LoadContext&);
bool readSequence(const TypeDesc&, void*, const JsonCursor&, LoadContext&);
bool readRecord(const TypeDesc&, void*, const JsonCursor&, LoadContext&);
bool readComponentRef(const TypeDesc&, void*, const JsonCursor&, LoadContext&);
void remapSequence(const TypeDesc&, void*, const RemapFn&);
void remapRecord(const TypeDesc&, void*, const RemapFn&);
void remapRef(const TypeDesc&, void*, const RemapFn&);
bool recordHoldsRefs(const std::vector<FieldInfo>& fields);

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct IsArray : std::false_type {};
template <typename T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <typename T>
struct IsRef : std::false_type {};
template <typename T>
struct IsRef<Ref<T>> : std::true_type {};
template <typename T>
struct IsResourceRef : std::false_type {};
template <typename K>
struct IsResourceRef<ResourceRef<K>> : std::true_type {};
template <typename T>
concept Reflectable = requires {
  &T::reflect;
};
}  // namespace detail

// Builds the field list of a record or component class.
template <typename T, bool IsComponent>
class FieldListBuilder {
 public:
  explicit FieldListBuilder(std::vector<FieldInfo>& out) : out_(out) {}

  template <typename F, typename C>
  FieldListBuilder& field(const char* name, F C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    FieldInfo fi;
    fi.name = name;
    fi.type = &typeOf<F>();
    fi.addr = [member](void* owner) -> void* { return &(self(owner)->*member); };
    fi.copy = [member](void* dst, const void* src) {
      self(dst)->*member = self(const_cast<void*>(src))->*member;
    };
    out_.push_back(std::move(fi));
    return *this;
  }

  // Gives the field just added a function fn(T&) that runs after each good read
  // of it from a file, so the owner can tell a value its file gave from one it
  // made itself.
  template <typename Fn>
  FieldListBuilder& whenRead(Fn fn) {
    out_.back().afterRead = [fn](void* owner) { fn(*self(owner)); };
    return *this;
  }

  static T* self(void* owner) {
    if constexpr (IsComponent) {
      return static_cast<T*>(static_cast<Component*>(owner));
    } else {
      return static_cast<T*>(owner);
    }
  }

 protected:
  std::vector<FieldInfo>& out_;
};

template <typename T>
using RecordBuilder = FieldListBuilder<T, false>;

template <typename T>
const TypeDesc& typeOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return detail::boolType();
  } else if constexpr (std::is_enum_v<U>) {
    static const TypeDesc& d = []() -> const TypeDesc& {
      TypeDesc* t = detail::newType(TypeKind::Enum, "enum");
      for (auto& [n, v] : EnumNames<U>::values()) t->enumValues.emplace_back(n, static_cast<int64_t>(v));
      t->setEnum = [](void* dst, int64_t v) { *static_cast<U*>(dst) = static_cast<U>(v); };
      t->read = &detail::readEnum;
      return *t;
    }();
    return d;
  } else if constexpr (std::is_integral_v<U>) {
    return detail::intType(static_cast<int>(sizeof(U) * 8), std::is_signed_v<U>);
  } else if constexpr (std::is_same_v<U, float>) {
    return detail::floatType();
  } else if constexpr (std::is_same_v<U, double>) {
    return detail::doubleType();
  } else if constexpr (std::is_same_v<U, std::string>) {
    return detail::stringType();
  } else if constexpr (std::is_same_v<U, Vec2>) {
    return detail::vec2Type();
  } else if constexpr (std::is_same_v<U, Vec3>) {
    return detail::vec3Type();
  } else if constexpr (std::is_same_v<U, Vec4>) {
    return detail::vec4Type();
  } else if constexpr (std::is_same_v<U, Quat>) {
    return detail::quatType();
  } else if constexpr (std::is_same_v<U, Color>) {
    return detail::colorType();
  } else if constexpr (std::is_same_v<U, TemplateRef>) {
    return detail::templateRefType();
  } else if constexpr (detail::IsResourceRef<U>::value) {
    static const TypeDesc& d = []() -> const TypeDesc& {
      return detail::resourceRefType(U::Kind_::name, U::Kind_::ext);
    }();
    return d;
  } else if constexpr (detail::IsRef<U>::value) {
    using E = typename U::element_type;
    if constexpr (std::is_same_v<E, SceneObject>) {
      return detail::objectRefType();
    } else {
      static const TypeDesc& d = []() -> const TypeDesc& {
        TypeDesc* t = detail::newType(TypeKind::ComponentRef, "componentRef");
        t->holdsRefs = true;
        t->read = &detail::readComponentRef;
        t->remap = &detail::remapRef;
        t->accepts = [](Component* c) { return c && dynamic_cast<E*>(c) != nullptr; };
        return *t;
      }();
      return d;
    }
  } else if constexpr (detail::IsVector<U>::value || detail::IsArray<U>::value) {
    using E = typename U::value_type;
    static const TypeDesc& d = []() -> const TypeDesc& {
      TypeDesc* t = detail::newType(detail::IsVector<U>::value ? TypeKind::Vector : TypeKind::Array,
                                    detail::IsVector<U>::value ? "list" : "array");
      t->element = &typeOf<E>();
      t->holdsRefs = t->element->holdsRefs;
      t->size = [](const void* v) { return static_cast<const U*>(v)->size(); };
      if constexpr (detail::IsVector<U>::value) {
        t->resize = [](void* v, size_t n) { static_cast<U*>(v)->resize(n); };
      } else {
        t->fixedCount = std::tuple_size_v<U>;
      }
      t->at = [](void* v, size_t i) -> void* { return &(*static_cast<U*>(v))[i]; };
      t->read = &detail::readSequence;
      if (t->holdsRefs) t->remap = &detail::remapSequence;
      return *t;
    }();
    return d;
  } else if constexpr (detail::Reflectable<U>) {
    static const TypeDesc& d = []() -> const TypeDesc& {
      TypeDesc* t = detail::newType(TypeKind::Record, "record");
      RecordBuilder<U> b(t->fields);
      U::reflect(b);
      t->read = &detail::readRecord;
      t->holdsRefs = detail::recordHoldsRefs(t->fields);
      if (t->holdsRefs) t->remap = &detail::remapRecord;
      return *t;
    }();
    return d;
  } else {
    static_assert(sizeof(U) == 0, "this field type cannot be registered");
  }
}

}  // namespace hv
