// A deck read once into the state of a run, with what reading it found, ready to be run.
#include "run/deck_model.h"

#include <string>

namespace korva {

DeckModel read_deck_model(textio::InputSource& deck, std::string_view deck_name) {
  DeckModel m;
  for (std::string line; deck.next_line(line);) m.lines.push_back(line);
  LineSource source(m.lines);
  auto d = std::make_shared<intensity_data>();
  d->deck_name = deck_name;
  // dname1 holds a marker until item 2 has been read, so that only a name that was read
  // reaches the caller.
  d->dname1.assign(72, '\0');
  m.items_1_to_10 = read_deck_items_1_to_10(*d, source, m.trail);
  m.lines_read = source.next();
  m.page_name_read = d->dname1.find('\0') == std::string::npos;
  if (!m.page_name_read) d->dname1 = blanks(72);
  if (m.items_1_to_10) m.items_11_12 = read_deck_items_11_12(*d, source, m.trail);
  m.lines_read = source.next();
  m.state = std::move(d);
  return m;
}

}  // namespace korva
