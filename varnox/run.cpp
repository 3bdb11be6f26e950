// Placeholder until the driver arrives.
namespace varnox {}
