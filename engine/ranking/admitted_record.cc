/*
 * Applies the source filter's mask to a dictionary record held either as a DictionaryRecord or as
 * a RecordView; both overloads hand the same three values to dictionary_filters, so a record is
 * judged alike in either form.
 */
#include "engine/ranking/admitted_record.h"

#include "engine/lexicon/source_filter.h"

namespace palvo::lexicon::continuous {

// One rule with the dictionary search: under the no-filter mask every source bit stays.
std::uint16_t RecordFilter::effective_sources(const dictionary_reader::DictionaryRecord& record) const {
  return dictionary_filters::effective_sources(record.sources, record.subcollections, mask);
}

bool RecordFilter::admits(const dictionary_reader::DictionaryRecord& record) const {
  return dictionary_filters::admits(record.sources, record.subcollections, mask);
}

// Keep in step with the DictionaryRecord overload, or look-ups over the two types would disagree.
std::uint16_t RecordFilter::effective_sources(const dictionary_reader::RecordView& record) const {
  return dictionary_filters::effective_sources(record.sources, record.subcollections, mask);
}

bool RecordFilter::admits(const dictionary_reader::RecordView& record) const {
  return dictionary_filters::admits(record.sources, record.subcollections, mask);
}

}  // namespace palvo::lexicon::continuous
