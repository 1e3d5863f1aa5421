// placeholder until the loopback server lands
namespace tolvane::testserver {}
