// The page of `tolvane web`.  It talks to its own engine on the server over
// one WebSocket: JSON messages with their kind in "t".  Received message
// bodies arrive sanitised by the server and are the only markup put into
// the page; every other text goes in as text.
"use strict";

(() => {
  const HISTORY_LINES = 1000;    // lines kept per conversation
  const MAX_CONVERSATIONS = 100; // panes kept open
  const TYPING_PAUSE_MS = 3000;

  const $ = (id) => document.getElementById(id);
  const token = document.querySelector('meta[name="tolvane-token"]').content;
  const keyOf = (name) => String(name).replace(/ /g, "").toLowerCase();
  const two = (n) => String(n).padStart(2, "0");
  const clock = (ms) => { const d = new Date(ms); return `${two(d.getHours())}:${two(d.getMinutes())}`; };
  const bytes = (n) => n < 1024 ? `${n} B` : n < 1048576 ? `${(n / 1024).toFixed(1)} KiB` : `${(n / 1048576).toFixed(1)} MiB`;

  const state = {
    me: "",
    signedOn: false,
    listShown: false,
    listArrived: false,
    groups: new Map(),        // group key -> {name, ul}
    buddies: new Map(),       // buddy key -> {name, group, state, idle, li}
    conversations: new Map(), // "im:KEY" or "room:ID" -> conversation
    active: null,
    offers: new Map(),        // offer id -> {from, name, size, el}
    transfer: null,           // {id, conv}
    uploadsTo: null,
  };

  let socket = null;
  const send = (message) => {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
  };

  function status(text) { $("status").textContent = text; }

  // --- the connection to the program ---------------------------------------------

  // Messages are handled in slices of a few milliseconds, so that a flood
  // (thousands of lines in a second) never holds the page: typing, clicks
  // and drawing go on between the slices, and each conversation scrolls once
  // per slice.
  const inbox = [];
  let inboxAt = 0;
  let flushing = false;
  const dirty = new Set();

  function flush() {
    const end = performance.now() + 12;
    while (inboxAt < inbox.length && performance.now() < end) {
      const data = inbox[inboxAt];
      inbox[inboxAt++] = undefined;
      let message;
      try { message = JSON.parse(data); } catch (e) { continue; }
      const handler = handlers[message.t];
      if (handler) handler(message);
    }
    if (inboxAt > 1024 && inboxAt * 2 > inbox.length) { inbox.splice(0, inboxAt); inboxAt = 0; }
    for (const conv of dirty) if (conv.stick) conv.log.scrollTop = conv.log.scrollHeight;
    dirty.clear();
    if (inboxAt < inbox.length) setTimeout(flush, 0);
    else { inbox.length = 0; inboxAt = 0; flushing = false; }
  }

  function connect() {
    socket = new WebSocket(`ws://${location.host}/ws?token=${encodeURIComponent(token)}`);
    socket.addEventListener("message", (event) => {
      inbox.push(event.data);
      if (!flushing) { flushing = true; setTimeout(flush, 0); }
    });
    socket.addEventListener("close", () => {
      const text = "The connection to tolvane web has closed: reload the page to start again.";
      status(text);
      showSignOnError(text);
      $("signon-button").disabled = true;
    });
  }

  // --- sign-on ------------------------------------------------------------------

  function showSignOnError(text) {
    const p = $("signon-error");
    p.textContent = text;
    p.hidden = !text;
  }

  $("signon-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const password = $("signon-password");
    showSignOnError("");
    $("signon-button").disabled = true;
    performance.mark("signOnStart");
    send({ t: "signOn", user: $("signon-user").value, password: password.value, server: $("signon-server").value });
    password.value = "";
  });

  $("signoff-button").addEventListener("click", () => send({ t: "signOff" }));

  function showApp(on) {
    $("signon-view").hidden = on;
    $("app-view").hidden = !on;
  }

  // --- buddies --------------------------------------------------------------------

  function groupFor(name) {
    const key = keyOf(name || "Buddies");
    let group = state.groups.get(key);
    if (!group) {
      const li = document.createElement("li");
      li.className = "group";
      const h = document.createElement("h3");
      h.textContent = name || "Buddies";
      const ul = document.createElement("ul");
      li.append(h, ul);
      $("buddy-list").append(li);
      group = { name: name || "Buddies", ul, li };
      state.groups.set(key, group);
    }
    return group;
  }

  function addBuddy(name, groupName) {
    const key = keyOf(name);
    if (state.buddies.has(key)) return state.buddies.get(key);
    const li = document.createElement("li");
    li.className = "buddy offline";
    li.dataset.key = key;
    const icon = document.createElement("img");
    icon.className = "icon";
    icon.alt = "";
    icon.hidden = true;
    const dot = document.createElement("span");
    dot.className = "dot";
    const label = document.createElement("span");
    label.className = "name";
    label.textContent = name;
    const detail = document.createElement("span");
    detail.className = "state";
    detail.textContent = "offline";
    const remove = document.createElement("button");
    remove.type = "button";
    remove.className = "remove quiet";
    remove.title = `Remove ${name}`;
    remove.textContent = "×";
    remove.addEventListener("click", (event) => {
      event.stopPropagation();
      send({ t: "removeBuddy", name });
    });
    li.append(icon, dot, label, detail, remove);
    li.addEventListener("click", () => openConversation(name, true));
    groupFor(groupName).ul.append(li);
    const buddy = { name, state: "offline", idle: 0, li, icon, detail };
    state.buddies.set(key, buddy);
    return buddy;
  }

  function showBuddy(buddy) {
    buddy.li.classList.remove("online", "away", "offline", "idle");
    buddy.li.classList.add(buddy.state);
    let text = buddy.state;
    if (buddy.state !== "offline" && buddy.idle > 0) {
      buddy.li.classList.add("idle");
      text += `, idle ${buddy.idle} min`;
    }
    buddy.detail.textContent = text;
  }

  function markListShown() {
    if (state.listShown || !state.signedOn || !state.listArrived) return;
    state.listShown = true;
    requestAnimationFrame(() => performance.mark("buddyListShown"));
  }

  function setIcon(img, src) {
    if (typeof src === "string" && src.startsWith("data:image/")) {
      img.src = src;
      img.hidden = false;
    } else {
      img.removeAttribute("src");
      img.hidden = true;
    }
  }

  // --- conversations ----------------------------------------------------------------

  function makePane(title) {
    const pane = $("pane-template").content.firstElementChild.cloneNode(true);
    pane.querySelector(".title").textContent = title;
    const input = pane.querySelector(".message");
    const id = `message-${Math.random().toString(36).slice(2)}`;
    input.id = id;
    pane.querySelector(".message-label").htmlFor = id;
    pane.hidden = true;
    $("panes").append(pane);
    return pane;
  }

  function makeTab(conv) {
    const tab = document.createElement("button");
    tab.type = "button";
    tab.className = "tab";
    tab.textContent = conv.title;
    tab.addEventListener("click", () => activate(conv));
    $("tabs").append(tab);
    return tab;
  }

  function openConversation(name, focus) {
    const key = `im:${keyOf(name)}`;
    let conv = state.conversations.get(key);
    if (!conv) {
      conv = newConversation(key, name, "im");
      conv.with = name;
      send({ t: "history", with: name });
      const buddy = state.buddies.get(keyOf(name));
      if (buddy && !buddy.icon.hidden) setIcon(conv.pane.querySelector(".icon"), buddy.icon.src);
    }
    if (focus || !state.active) activate(conv);
    return conv;
  }

  function newConversation(key, title, kind) {
    if (state.conversations.size >= MAX_CONVERSATIONS) {
      let oldest = null;
      for (const c of state.conversations.values())
        if (c !== state.active && (!oldest || c.touched < oldest.touched)) oldest = c;
      if (oldest) closeConversation(oldest);
    }
    const pane = makePane(title);
    const conv = { key, title, kind, pane, log: pane.querySelector(".log"), touched: Date.now(), unread: 0,
                   typingSent: 0, typingTimer: 0, stick: true };
    conv.log.addEventListener("scroll", () => {
      conv.stick = conv.log.scrollHeight - conv.log.scrollTop - conv.log.clientHeight < 40;
    });
    conv.tab = makeTab(conv);
    state.conversations.set(key, conv);
    wirePane(conv);
    return conv;
  }

  function wirePane(conv) {
    const input = conv.pane.querySelector(".message");
    conv.pane.querySelector(".compose").addEventListener("submit", (event) => {
      event.preventDefault();
      const text = input.value;
      if (!text.trim()) return;
      if (conv.kind === "im") send({ t: "im", to: conv.with, text });
      else send({ t: "say", id: conv.roomId, text });
      input.value = "";
      conv.typingSent = 0;
      clearTimeout(conv.typingTimer);
    });
    input.addEventListener("input", () => {
      if (conv.kind !== "im") return;
      const typing = (s) => { if (conv.typingSent !== s) { conv.typingSent = s; send({ t: "typing", to: conv.with, state: s }); } };
      clearTimeout(conv.typingTimer);
      if (!input.value) return typing(0);
      typing(2);
      conv.typingTimer = setTimeout(() => typing(1), TYPING_PAUSE_MS);
    });
    conv.pane.querySelector(".close").addEventListener("click", () => {
      if (conv.kind === "room") send({ t: "leaveRoom", id: conv.roomId });
      else closeConversation(conv);
    });
    const fileInput = conv.pane.querySelector(".file-input");
    if (conv.kind === "room") conv.pane.querySelector(".files").hidden = true;
    fileInput.addEventListener("change", () => {
      const file = fileInput.files[0];
      fileInput.value = "";
      if (file) upload(file, (id) => send({ t: "sendFile", to: conv.with, upload: id }), conv);
    });
  }

  function activate(conv) {
    if (state.active && state.active !== conv) {
      state.active.pane.hidden = true;
      state.active.tab.classList.remove("active");
    }
    state.active = conv;
    conv.pane.hidden = false;
    conv.tab.classList.add("active");
    conv.unread = 0;
    conv.tab.textContent = conv.title;
    $("no-conversation").hidden = true;
    conv.pane.querySelector(".message").focus();
  }

  function closeConversation(conv) {
    conv.pane.remove();
    conv.tab.remove();
    state.conversations.delete(conv.key);
    if (state.active === conv) {
      state.active = null;
      const next = [...state.conversations.values()].pop();
      if (next) activate(next); else $("no-conversation").hidden = false;
    }
  }

  function addLine(conv, line) {
    const div = document.createElement("div");
    div.className = line.outgoing ? "line outgoing" : line.system ? "line system" : "line";
    const time = document.createElement("time");
    time.textContent = clock(line.time || Date.now());
    div.append(time, " ");
    if (line.from) {
      const from = document.createElement("span");
      from.className = "from";
      from.textContent = line.from;
      div.append(from, " ");
    }
    const text = document.createElement("span");
    text.className = "text";
    if (line.html !== undefined) text.innerHTML = line.html; // sanitised by the server
    else text.textContent = line.text;
    div.append(text);
    const log = conv.log;
    log.append(div);
    while (log.childElementCount > HISTORY_LINES) log.firstElementChild.remove();
    dirty.add(conv);
    conv.touched = Date.now();
    if (state.active !== conv && !line.outgoing) {
      conv.unread += 1;
      conv.tab.textContent = `${conv.title} (${conv.unread})`;
    }
    return div;
  }

  function systemLine(conv, text) { return addLine(conv, { system: true, text }); }

  // --- files ----------------------------------------------------------------------

  function upload(file, done, conv) {
    const request = new XMLHttpRequest();
    request.open("POST", "/upload");
    request.setRequestHeader("X-Tolvane-Token", token);
    request.setRequestHeader("X-Tolvane-Name", encodeURIComponent(file.name));
    const transfer = conv && conv.pane.querySelector(".transfer");
    if (transfer) {
      transfer.hidden = false;
      transfer.querySelector(".transfer-name").textContent = file.name;
      transfer.querySelector(".transfer-text").textContent = "uploading";
      request.upload.addEventListener("progress", (e) => {
        if (e.lengthComputable) showProgress(conv, e.loaded, e.total, "uploading");
      });
    }
    request.addEventListener("load", () => {
      if (request.status !== 200) {
        const why = request.responseText.trim() || `status ${request.status}`;
        if (conv) showProgress(conv, 0, 1, `upload refused: ${why}`);
        status(`${file.name}: upload refused: ${why}`);
        return;
      }
      try { done(JSON.parse(request.responseText).upload); } catch (e) { status("bad upload answer"); }
    });
    request.addEventListener("error", () => status(`${file.name}: the upload failed`));
    request.send(file);
  }

  function showProgress(conv, done, total, text) {
    const transfer = conv.pane.querySelector(".transfer");
    transfer.hidden = false;
    const bar = transfer.querySelector(".transfer-progress");
    bar.max = Math.max(total, 1);
    bar.value = Math.min(done, bar.max);
    bar.dataset.updates = String(Number(bar.dataset.updates || 0) + 1);
    transfer.querySelector(".transfer-text").textContent = text;
  }

  function transferConv() { return state.transfer && state.transfer.conv; }

  // --- what the program tells -------------------------------------------------------

  const handlers = {
    signedOn(m) {
      state.me = m.name;
      state.signedOn = true;
      $("my-name").textContent = m.name;
      document.title = `${m.name} — Tolvane`;
      showApp(true);
      markListShown();
    },
    signOnFailed(m) {
      showApp(false);
      showSignOnError(`Sign-on failed: ${m.reason}`);
      $("signon-button").disabled = false;
    },
    signedOff(m) {
      state.signedOn = false;
      showApp(false);
      showSignOnError(m.reason === "signed off" ? "" : `Signed off: ${m.reason}`);
      $("signon-button").disabled = false;
    },
    error(m) {
      if (!state.signedOn && !$("signon-view").hidden) {
        const p = $("signon-error");
        if (!p.hidden) p.textContent += ` — ${m.text}`;
      }
      status(m.text);
      const conv = transferConv();
      if (conv && /transfer|file/i.test(m.text)) systemLine(conv, m.text);
    },
    buddyList(m) {
      for (const group of m.groups) {
        groupFor(group.name);
        for (const name of group.buddies) addBuddy(name, group.name);
      }
      state.listArrived = true;
      markListShown();
    },
    buddyAdded(m) {
      showBuddy(addBuddy(m.name, m.group));
      status(`${m.name} added to ${m.group || "the first group"}`);
    },
    buddyRemoved(m) {
      const buddy = state.buddies.get(keyOf(m.name));
      if (buddy) { buddy.li.remove(); state.buddies.delete(keyOf(m.name)); }
      status(`${m.name} removed`);
    },
    buddy(m) {
      const buddy = state.buddies.get(keyOf(m.name));
      if (!buddy) return;
      buddy.state = m.state;
      if (m.state === "offline") buddy.idle = 0;
      showBuddy(buddy);
      const conv = state.conversations.get(`im:${keyOf(m.name)}`);
      if (conv && m.state === "offline") conv.pane.querySelector(".typing").textContent = "";
    },
    idle(m) {
      const buddy = state.buddies.get(keyOf(m.name));
      if (buddy) { buddy.idle = m.minutes; showBuddy(buddy); }
    },
    icon(m) {
      const buddy = state.buddies.get(keyOf(m.name));
      if (buddy) setIcon(buddy.icon, m.src);
      const conv = state.conversations.get(`im:${keyOf(m.name)}`);
      if (conv) setIcon(conv.pane.querySelector(".icon"), m.src);
    },
    iconSending(m) { setIcon($("my-icon"), m.src); status("publishing your buddy icon"); },
    iconSet(m) { status(m.ok ? "your buddy icon is published" : "the server refused your buddy icon"); },
    away(m) {
      if (!m.message) $("away-message").value = "";
      $("back-button").hidden = !m.message;
      $("away-button").textContent = m.message ? "Change" : "Set away";
      status(m.message ? `away: ${m.message}` : "back");
    },
    im(m) {
      const conv = openConversation(m.with, false);
      addLine(conv, m);
      if (!m.outgoing) conv.pane.querySelector(".typing").textContent = "";
    },
    history(m) {
      const conv = state.conversations.get(`im:${keyOf(m.with)}`);
      if (!conv || conv.log.childElementCount > 0) return;
      for (const line of m.lines) addLine(conv, line);
    },
    typing(m) {
      const conv = state.conversations.get(`im:${keyOf(m.with)}`);
      if (!conv) return;
      conv.pane.querySelector(".typing").textContent =
        m.state === 2 ? `${m.with} is typing…` : m.state === 1 ? `${m.with} has typed` : "";
    },
    warned(m) { status(`you were warned: level ${m.level}`); },
    roomJoined(m) {
      const key = `room:${m.id}`;
      let conv = state.conversations.get(key);
      if (!conv) {
        conv = newConversation(key, m.name, "room");
        conv.roomId = m.id;
        conv.occupants = new Map();
        conv.pane.querySelector(".occupants").hidden = false;
        conv.pane.querySelector(".close").textContent = "Leave";
        const li = document.createElement("li");
        li.textContent = m.name;
        li.addEventListener("click", () => activate(conv));
        conv.roomLi = li;
        $("room-list").append(li);
      }
      systemLine(conv, `you joined ${m.name}`);
      activate(conv);
    },
    roomUpdate(m) {
      const conv = state.conversations.get(`room:${m.id}`);
      if (!conv) return;
      const key = keyOf(m.user);
      if (m.in && !conv.occupants.has(key)) {
        const li = document.createElement("li");
        li.textContent = m.user;
        conv.pane.querySelector(".occupants").append(li);
        conv.occupants.set(key, li);
        systemLine(conv, `${m.user} entered`);
      } else if (!m.in && conv.occupants.has(key)) {
        conv.occupants.get(key).remove();
        conv.occupants.delete(key);
        systemLine(conv, `${m.user} left`);
      }
    },
    roomMessage(m) {
      const conv = state.conversations.get(`room:${m.id}`);
      if (conv) addLine(conv, { from: m.from, time: m.time, html: m.html, outgoing: keyOf(m.from) === keyOf(state.me) });
    },
    roomLeft(m) {
      const conv = state.conversations.get(`room:${m.id}`);
      if (!conv) return;
      if (conv.roomLi) conv.roomLi.remove();
      closeConversation(conv);
    },
    fileOffer(m) {
      const conv = openConversation(m.from, false);
      const line = systemLine(conv, `${m.from} offers ${m.name} (${bytes(m.size)}) `);
      const accept = document.createElement("button");
      accept.type = "button";
      accept.textContent = "Accept";
      const decline = document.createElement("button");
      decline.type = "button";
      decline.textContent = "Decline";
      const settle = () => { accept.disabled = true; decline.disabled = true; };
      accept.addEventListener("click", () => { settle(); state.transfer = { id: m.id, conv, total: m.size }; send({ t: "acceptFile", id: m.id }); });
      decline.addEventListener("click", () => { settle(); send({ t: "declineFile", id: m.id }); });
      line.append(accept, " ", decline);
      state.offers.set(m.id, { conv, name: m.name, size: m.size });
    },
    fileAccepted(m) {
      const offer = state.offers.get(m.id);
      if (!offer) return;
      state.transfer = { id: m.id, conv: offer.conv, total: offer.size };
      offer.conv.pane.querySelector(".transfer-name").textContent = offer.name;
      showProgress(offer.conv, 0, offer.size, "waiting for the sender");
    },
    fileSending(m) {
      const conv = openConversation(m.to, false);
      state.transfer = { id: m.id, conv, total: m.size };
      conv.pane.querySelector(".transfer-name").textContent = m.name;
      showProgress(conv, 0, m.size, `offered to ${m.to}`);
      systemLine(conv, `you offer ${m.name} (${bytes(m.size)})`);
    },
    fileStarted(m) {
      const conv = transferConv();
      if (conv && state.transfer.id === m.id) showProgress(conv, 0, state.transfer.total, "connected");
    },
    fileProgress(m) {
      const conv = transferConv();
      if (conv && state.transfer.id === m.id)
        showProgress(conv, m.bytes, m.total, `${bytes(m.bytes)} of ${bytes(m.total)}`);
    },
    fileEnded(m) {
      const offer = state.offers.get(m.id);
      const conv = (state.transfer && state.transfer.id === m.id) ? state.transfer.conv : offer && offer.conv;
      if (state.transfer && state.transfer.id === m.id) state.transfer = null;
      state.offers.delete(m.id);
      if (!conv) return;
      if (m.ok) {
        const total = conv.pane.querySelector(".transfer-progress").max;
        showProgress(conv, total, total, "complete");
        const line = systemLine(conv, `${m.name} is complete `);
        if (m.download) {
          const a = document.createElement("a");
          a.href = `/download/${encodeURIComponent(m.download)}?token=${encodeURIComponent(token)}`;
          a.download = m.name;
          a.textContent = "Save";
          a.className = "download";
          line.append(a);
        }
      } else {
        conv.pane.querySelector(".transfer-text").textContent = m.reason || "failed";
        systemLine(conv, `the file transfer ended: ${m.reason || "failed"}`);
      }
    },
  };

  // --- the sidebar's forms ------------------------------------------------------------

  $("away-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const message = $("away-message").value.trim();
    if (message) send({ t: "away", message });
  });
  $("back-button").addEventListener("click", () => send({ t: "away", message: "" }));

  $("add-buddy-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const name = $("add-buddy-name").value.trim();
    if (!name) return;
    send({ t: "addBuddy", name, group: $("add-buddy-group").value.trim() });
    $("add-buddy-name").value = "";
  });

  $("join-room-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const name = $("room-name").value.trim();
    if (name) send({ t: "joinRoom", name });
    $("room-name").value = "";
  });

  $("icon-file").addEventListener("change", () => {
    const file = $("icon-file").files[0];
    $("icon-file").value = "";
    if (file) upload(file, (id) => send({ t: "setIcon", upload: id }), null);
  });

  // --- start --------------------------------------------------------------------------

  connect();
  showApp(false);
  $("signon-user").focus();
  performance.mark("formShown");
})();
