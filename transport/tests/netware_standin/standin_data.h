// The stand-in NetWare client's world: a small bindery and directory read
// from the text file that ZEL_NETWARE_STANDIN names, one record a line
// (names without spaces; a directory value "hex:..." is bytes, else text):
//
//   connected SERVER              the console has a connection to SERVER
//   attachable SERVER             the console may attach to SERVER
//   operator SERVER               the console is a console operator there
//   me ID TYPE NAME               the console's bindery login
//   object ID TYPE NAME           a bindery object
//   property OBJECT NAME HEX      a property value (128 bytes, zeros after HEX)
//   member GROUP NAME             NAME is in GROUP's GROUP_MEMBERS
//   password OBJECT PASSWORD      a bindery password
//   dsme NAME                     the console's directory identity
//   dsauthenticated TREE          the console is authenticated to TREE
//   dsobject ID CLASS NAME        a directory object
//   dsattr OBJECT ATTRIBUTE VALUE an attribute value (one line per value)
//   dspassword OBJECT PASSWORD    a directory password
//   dsfail OBJECT                 reading OBJECT fails
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zel::netware_standin {

struct World {
  std::set<std::string> connected, attachable, operators;
  uint32_t myId = 0;
  uint16_t myType = 0;
  std::string myName;
  struct Object {
    uint32_t id = 0;
    uint16_t type = 0;
    std::string name;
    std::string className;
  };
  std::vector<Object> objects, directoryObjects;
  std::map<std::string, std::vector<uint8_t>> properties;  // "OBJECT PROPERTY"
  std::set<std::string> members;                           // "GROUP NAME"
  std::map<std::string, std::string> passwords, directoryPasswords;
  std::string directoryMe;
  std::set<std::string> authenticatedTrees;
  std::map<std::string, std::vector<std::vector<uint8_t>>> attributes;  // "OBJECT ATTRIBUTE"
  std::set<std::string> failing;
  std::vector<std::string> servers;  // connection n is servers[n - 1]
};

// The world as the file says now (empty when there is none).
World world();

// Connections attached and not yet detached, over both libraries.
int& openAttachments();

std::string upper(std::string text);
bool sameName(const std::string& a, const std::string& b);
void copyName(char* out, const std::string& name);

}  // namespace zel::netware_standin
