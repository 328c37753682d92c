# A model of a room's layer collection: a list sorted by depth and a map of
# element ids, driven by the operations in the input (one a line), printing
# the state after each operation as the collection test prints it:
#   create <depth> <named 0|1>   a layer with the next run-time id
#   dynamic <depth>              the same, dynamic and unnamed
#   destroy <k>                  the layer at list position k mod count
#   depth <k> <depth>            that layer moved to a new depth
#   add <k>                      a new element at the end of that layer
#   addat <depth> <dynamicOnly>  a new element on the first layer of that
#                                depth (dynamic only, made when none)
#   remove <id> <deleteEmpty>    the element with that id deleted
#   find <id>                    a lookup, which fills the cache on a hit
# State line: "<layer>;<layer>;... cache <id>", a layer "id:depth:d|n:e,e".
import sys

layers = []  # dicts: id, depth, dynamic, elements (list of ids)
state = {"last": 0, "next": 0, "cache": -1}


def new_layer(depth, dynamic):
    state["last"] += 1
    layer = {"id": state["last"], "depth": depth, "dynamic": dynamic, "elements": []}
    at = next((i for i, l in enumerate(layers) if l["depth"] > depth), len(layers))
    layers.insert(at, layer)
    return layer


def find_element(eid):
    for layer in layers:
        if eid in layer["elements"]:
            return layer
    return None


def delete_element(layer, eid):
    layer["elements"].remove(eid)
    if state["cache"] == eid:
        state["cache"] = -1


def destroy(layer):
    for eid in list(layer["elements"]):
        delete_element(layer, eid)
    layers.remove(layer)


def set_depth(layer, depth):
    if layer["depth"] == depth:
        return
    smaller = depth < layer["depth"]
    layer["depth"] = depth
    i = layers.index(layer)
    if smaller:
        j = i - 1
        while j >= 0 and layers[j]["depth"] >= depth:
            j -= 1
        target = j + 1
    else:
        j = i + 1
        while j < len(layers) and layers[j]["depth"] <= depth:
            j += 1
        target = j - 1
    layers.pop(i)
    layers.insert(target, layer)


def add_to(layer):
    eid = state["next"]
    state["next"] += 1
    layer["elements"].append(eid)


def step(words):
    op = words[0]
    n = [int(w) for w in words[1:]]
    if op == "create":
        new_layer(n[0], False)
    elif op == "dynamic":
        new_layer(n[0], True)
    elif op == "destroy" and layers:
        destroy(layers[n[0] % len(layers)])
    elif op == "depth" and layers:
        set_depth(layers[n[0] % len(layers)], n[1])
    elif op == "add" and layers:
        add_to(layers[n[0] % len(layers)])
    elif op == "addat":
        found = None
        for layer in layers:
            if layer["depth"] > n[0]:
                break
            if layer["depth"] == n[0] and (not n[1] or layer["dynamic"]):
                found = layer
                break
        if found is None and n[1]:
            found = new_layer(n[0], True)
        if found is not None:
            add_to(found)
    elif op == "remove":
        # The removal looks the element up as a find does (filling the
        # cache), so deleting it leaves the cache empty.
        layer = find_element(n[0])
        if layer is not None:
            state["cache"] = n[0]
            delete_element(layer, n[0])
            if n[1] and layer["dynamic"] and not layer["elements"]:
                destroy(layer)
    elif op == "find":
        if find_element(n[0]) is not None:
            state["cache"] = n[0]


out = []
for line in open(sys.argv[1]).read().splitlines():
    step(line.split())
    text = ";".join("%d:%d:%s:%s" % (l["id"], l["depth"], "d" if l["dynamic"] else "n",
                                     ",".join(str(e) for e in l["elements"])) for l in layers)
    out.append("%s cache %d" % (text, state["cache"]))
print("\n".join(out))
