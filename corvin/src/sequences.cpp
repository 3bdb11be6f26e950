#include <corvin/core.hpp>

#include <string>
#include <utility>

namespace corvin {

void sequence_vecs::check_room() const {
  if (seqs_.size() >= max_size)
    throw full_container_error("a sequence vector holds at most " + std::to_string(max_size) +
                               " sequences");
}

void sequence_vecs::append(const sequence_type& s) {
  check_room();
  seqs_.push_back(s);
}

void sequence_vecs::append(sequence_type&& s) {
  check_room();
  seqs_.push_back(std::move(s));
}

const sequence_type& sequence_vecs::first() const {
  if (seqs_.empty()) throw empty_container_error("first sequence of an empty sequence vector");
  return seqs_.front();
}

const sequence_type& sequence_vecs::at(std::size_t i) const {
  if (i >= seqs_.size())
    throw index_error("sequence index " + std::to_string(i) + " is outside a vector of " +
                      std::to_string(seqs_.size()));
  return seqs_[i];
}

sequence_type& sequence_vecs::at(std::size_t i) {
  return const_cast<sequence_type&>(std::as_const(*this).at(i));
}

}  // namespace corvin
