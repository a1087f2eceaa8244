// The catalog as one web page: the page of app/commands/html (its style and script inside
// it, built in) around the volumes and the records as JSON in a script element.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/commands/field_forms.h"
#include "app/commands/volume_totals.h"

namespace zebdex {

// The page's text before and after its data, made from app/commands/html at build time.
extern const std::string_view kCatalogPageHead, kCatalogPageTail;

// The form export --html writes the records in: begin writes the page up to the records,
// the volumes with it, and end the rest of the page.
class CatalogPageForm {
  public:
    explicit CatalogPageForm(std::span<const VolumeTotals> volumes) : volumes_(volumes) {}

    template <class Entry>
    void begin(TextBuffer& out, FieldTable<Entry> table) const {
        out += kCatalogPageHead;
        out += "{\"volumes\":";
        json_.begin(out, kVolumeFields);
        for (const VolumeTotals& v : volumes_) appendEntry(out, json_, kVolumeFields, v);
        json_.end(out);
        out += ",\"records\":";
        json_.begin(out, table);
    }
    void end(TextBuffer& out) const {
        json_.end(out);
        out += '}';
        out += kCatalogPageTail;
    }
    void beginEntry(TextBuffer& out) const { json_.beginEntry(out); }
    void field(TextBuffer& out, size_t index, const char* name, const FieldValue& value) const {
        json_.field(out, index, name, value);
    }
    void endEntry(TextBuffer& out) const { json_.endEntry(out); }

  private:
    std::span<const VolumeTotals> volumes_;
    ScriptJsonForm json_;
};

}  // namespace zebdex
