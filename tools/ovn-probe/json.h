// A minimal JSON writer for ovn-probe: objects, arrays, strings and numbers
// written in order, numbers in the shortest form that reads back exactly
// (locale-free). Strings come from files (channel names, units, file names)
// as raw bytes: they are decoded as UTF-8 with the Latin-1 fallback and
// control characters are escaped, so the output is always valid UTF-8 JSON.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text.h"

namespace ovn::probe {

class JsonWriter {
 public:
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }

  void Key(std::string_view k) {
    Sep();
    Quote(k);
    out_ += ':';
    afterKey_ = true;
  }
  void String(std::string_view s) {
    Value();
    Quote(s);
  }
  void Null() {
    Value();
    out_ += "null";
  }
  void Bool(bool b) {
    Value();
    out_ += b ? "true" : "false";
  }
  void Int(int64_t v) {
    Value();
    out_ += std::to_string(v);
  }
  void Double(double v) { Shortest(v); }
  // A float32 value in its own shortest form (3.66211f prints "3.66211").
  void Float(float v) { Shortest(v); }

  // A member: its key and value.
  void IntField(std::string_view k, int64_t v) {
    Key(k);
    Int(v);
  }
  void FloatField(std::string_view k, float v) {
    Key(k);
    Float(v);
  }
  void DoubleField(std::string_view k, double v) {
    Key(k);
    Double(v);
  }
  void StringField(std::string_view k, std::string_view v) {
    Key(k);
    String(v);
  }
  void BoolField(std::string_view k, bool v) {
    Key(k);
    Bool(v);
  }
  // A member holding v[from] up to v[to - 1] as an array.
  template <class T>
  void IntArrayField(std::string_view k, const T* v, int64_t from, int64_t to) {
    Key(k);
    BeginArray();
    for (int64_t i = from; i < to; ++i) Int(v[i]);
    EndArray();
  }
  void FloatArrayField(std::string_view k, const float* v, int64_t from, int64_t to) {
    Key(k);
    BeginArray();
    for (int64_t i = from; i < to; ++i) Float(v[i]);
    EndArray();
  }

  // A member that another writer wrote at its top level ("key":value),
  // as it stands.
  void Member(std::string_view member) {
    Sep();
    out_ += member;
  }

  const std::string& str() const { return out_; }

 private:
  void Sep() {
    if (!first_.empty()) {
      if (!first_.back()) out_ += ',';
      first_.back() = false;
    }
  }
  void Value() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    Sep();
  }
  void Open(char bracket) {
    Value();
    out_ += bracket;
    first_.push_back(true);
  }
  void Close(char bracket) {
    first_.pop_back();
    out_ += bracket;
  }
  // The shortest form of v that reads back exactly; null when not finite.
  template <class T>
  void Shortest(T v) {
    Value();
    if (!std::isfinite(v)) {
      out_ += "null";
      return;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }
  void Quote(std::string_view raw) {
    out_ += '"';
    for (unsigned char c : DecodeText(raw)) {
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        default:
          if (c < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            out_ += "\\u00";
            out_ += hex[c >> 4];
            out_ += hex[c & 15];
          } else {
            out_ += static_cast<char>(c);
          }
      }
    }
    out_ += '"';
  }

  std::string out_;
  std::vector<bool> first_;
  bool afterKey_ = false;
};

}  // namespace ovn::probe
